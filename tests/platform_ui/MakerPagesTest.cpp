// The Help menu's web addresses: the program's own by default, the defaults file's when they
// are whole https addresses, never anything else.
#include <gtest/gtest.h>

#include "MakerPages.h"
#include "UserDefaults.h"

namespace {

using platform::MakerPages;
using platform::UserDefaults;

// The settings are shared by the whole process, so each test's keys are removed after it.
// Otherwise an address set by one test would show up in the next one's defaults.
class MakerPagesTest : public ::testing::Test {
  protected:
    void TearDown() override {
        for (const char* key : {"MakerSite", "GuideAddress", "FAQAddress"})
            UserDefaults::standard().remove(QString::fromLatin1(key));
    }
    static void set(const char* key, const char* value) {
        UserDefaults::standard().setString(QString::fromLatin1(key), QString::fromLatin1(value));
    }
    // Built before a test changes any setting. The tests call set() afterwards and expect new
    // answers, so the addresses must be looked up on each call and not at construction.
    MakerPages pages{QStringLiteral("https://www.example.org")};
};

TEST_F(MakerPagesTest, TheProgramsOwnSiteByDefault) {
    EXPECT_EQ(pages.site(), QUrl("https://www.example.org"));
    EXPECT_EQ(pages.guide(), QUrl("https://www.example.org/guide"));
    EXPECT_EQ(pages.faq(), QUrl("https://www.example.org/faq"));
    EXPECT_EQ(pages.support(), QUrl("https://www.example.org/support"));
}

TEST_F(MakerPagesTest, TheSettingsNameTheSiteAndThePages) {
    set("MakerSite", "https://help.example.net/pano/");
    // The site's own path is kept and its closing slash is not doubled: ".../pano/" and "support"
    // give ".../pano/support".
    EXPECT_EQ(pages.support(), QUrl("https://help.example.net/pano/support"));
    // The FAQ follows the site until it has an address of its own, which then replaces the whole
    // address and not just the last part.
    EXPECT_EQ(pages.faq(), QUrl("https://help.example.net/pano/faq"));
    set("FAQAddress", "https://faq.example.net/questions");
    EXPECT_EQ(pages.faq(), QUrl("https://faq.example.net/questions"));
    set("GuideAddress", "https://guide.example.net/");
    EXPECT_EQ(pages.guide(), QUrl("https://guide.example.net/"));
}

TEST_F(MakerPagesTest, ASettingThatIsNoHttpsAddressIsNotOpened) {
    struct Case {
        const char* value;
    } cases[] = {{"http://www.example.net"}, {"file:///etc/passwd"}, {"javascript:alert(1)"},
                 {"/usr/bin/xterm"},         {"https://"},           {""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        set("MakerSite", c.value);
        set("FAQAddress", c.value);
        EXPECT_EQ(pages.site(), QUrl("https://www.example.org"));
        EXPECT_EQ(pages.faq(), QUrl("https://www.example.org/faq"));
        // The support page has no setting of its own in these tests, so it shows that a rejected
        // site isn't used to build other pages either.
        EXPECT_EQ(pages.support(), QUrl("https://www.example.org/support"));
    }
}

}  // namespace
