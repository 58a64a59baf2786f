// Names the rows of a table of cases after their `name` field, as test names allow.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

struct RowName {
    template <class Row>
    std::string operator()(const testing::TestParamInfo<Row>& row) const {
        std::string name;
        for (const char* p = row.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    }
};
