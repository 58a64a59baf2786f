/*
 * Registers rendered photos with a host under generated names, opens an engine handle on that
 * host's callbacks and keeps the arguments and output slots of later engine calls. The names and
 * sizes lists grow together, so entry k of both describes the k-th photo handed over. Arrange
 * loads again before arranging, while Run uses whatever the handle already holds.
 */
#include "StitchRig.h"

namespace testhost {

std::vector<Photo> RenderViews(const SyntheticScene& scene,
                               const std::vector<SceneCamera>& cameras) {
    std::vector<Photo> views;
    views.reserve(cameras.size());
    for (const SceneCamera& camera : cameras) views.push_back(scene.Render(camera));
    return views;
}

StitchRig::StitchRig(const std::vector<Photo>& photos, const RigSetup& setup)
    : m_prefix(setup.prefix), m_exports(setup.exports) {
    std::vector<int64_t> order = setup.order;
    if (order.empty()) {
        for (size_t i = 0; i < photos.size(); ++i) order.push_back(static_cast<int64_t>(i));
    }
    // Here i is a photo index, not a place: order {2, 0} puts photo 2 first in names and sizes.
    // Each index must be below photos.size().
    for (int64_t i : order) {
        const Photo& photo = photos[static_cast<size_t>(i)];
        host.AddPhoto(Name(i), photo);
        names.Add(Name(i));
        sizes.push_back({photo.width, photo.height});
    }
    StitchCallbacks table = host.Table();
    handle = StitchCreate(setup.style, setup.outputSize, setup.focalMode, &table);
    if (handle && setup.load) {
        Load();
        host.ClearReports();
    }
}

StitchRig::~StitchRig() {
    Destroy();
}

int64_t StitchRig::Load() {
    loaded = handle ? StitchSetImages(handle, names.Count(), names.Data(), sizes.data())
                    : kStitchInvalid;
    return loaded;
}

int64_t StitchRig::Arrange(int64_t startCols, int64_t startRows) {
    // A failed load returns its code with cols and rows untouched.
    if (Load() != 0) return loaded;
    cols = startCols;
    rows = startRows;
    return StitchArrange(handle, names.Data(), &cols, &rows, true, 4, 4);
}

int64_t StitchRig::Run(int64_t c, int64_t r, uint64_t background, StitchName* namesInOut) {
    cols = c;
    rows = r;
    if (!m_exports) {
        return StitchRun(handle, background, &cols, &rows, namesInOut, &result, nullptr, nullptr,
                         nullptr, nullptr, &crop);
    }
    return StitchRun(handle, background, &cols, &rows, namesInOut, &result, &overlaps,
                     &overlapCount, &seams, &seamCount, &crop);
}

void StitchRig::Destroy() {
    StitchDestroy(handle);
    // The destructor calls Destroy again, so a stale handle must not remain after an explicit
    // call.
    handle = nullptr;
}

std::string StitchRig::Name(int64_t i) const {
    return m_prefix + std::to_string(i) + ".jpg";
}

}  // namespace testhost
