// Checks the standard dialogs' compiled files: each window can be resized (a message box
// grows with its message) and each layout holds, by name, the widget kinds the UI library
// looks for. A dialog that fails here would make the program's start fail.
#include "tools/datakit/datakit.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "ui/ui.h"

namespace {

namespace fs = std::filesystem;

// One requirement on a layout: a widget called name whose type equals one of kinds. The kinds are
// alternatives, so a single match is enough, and an empty list could not be met.
struct Need {
    const char* name;
    std::vector<uint8_t> kinds;
};

const std::vector<uint8_t> kAnyButton = {WT_BITMAP_BUTTON, WT_TEXT_BUTTON, WT_MIXED_BUTTON,
                                         WT_EXPANDABLE_BUTTON};
const Need kEditor{"msgedit", {WT_TEXT_EDITOR}};
const std::vector<Need> kFileNeeds = {{"sclFileList", {WT_SCROLL_LIST}},
                                      {"okbutton", {WT_TEXT_BUTTON}},
                                      {"cancelbutton", {WT_TEXT_BUTTON}},
                                      {"txtFileInput", {WT_INPUT_FIELD}},
                                      {"txtWinTitle", {WT_LABEL}}};

// The stem gives both file names: "wufile" stands for wufile.win and wufile.lyt.
struct DialogFiles {
    const char* stem;
    std::vector<Need> needs;
};

// The driver dialog is the file dialog plus a radio boss, so its list starts as a copy of
// kFileNeeds and ends with six needs, leaving the shared five as they are for the two file
// dialogs.
std::vector<DialogFiles> dialogs() {
    std::vector<Need> radio = kFileNeeds;
    radio.push_back({"radChassis", {WT_RADIO_BOSS}});
    return {
        {"wuerror", {kEditor, {"okbutton", kAnyButton}}},
        {"rwuerror", {kEditor, {"okbutton", kAnyButton}}},
        {"wuokcanc", {kEditor, {"okbutton", {WT_TEXT_BUTTON}}, {"cancelbutton", kAnyButton}}},
        {"rwuokcan", {kEditor, {"okbutton", {WT_TEXT_BUTTON}}, {"cancelbutton", kAnyButton}}},
        {"wuyncanc",
         {kEditor,
          {"yesbutton", kAnyButton},
          {"cancelbutton", kAnyButton},
          {"nobutton", kAnyButton}}},
        {"wucanc", {kEditor, {"cancelbutton", kAnyButton}}},
        {"wufile", kFileNeeds},
        {"rwufile", kFileNeeds},
        {"wundrivr", radio},
    };
}

// False means the file could not be opened; an empty file gives true and no bytes, so callers must
// judge the content. The old content of out is replaced, which lets checkDialog use one buffer for
// both files.
bool readAll(const fs::path& p, std::vector<uint8_t>* out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool checkDialog(const fs::path& dir, const DialogFiles& d) {
    const std::string win = std::string(d.stem) + ".win", lyt = std::string(d.stem) + ".lyt";
    std::vector<uint8_t> bytes;
    WindowFileImage image{};
    if (!readAll(dir / win, &bytes) || bytes.size() != sizeof image) {
        datakit::fail("%s: missing or not %zu bytes", win.c_str(), sizeof image);
        return false;
    }
    // The size test above must come first: it guarantees that the copy fills the whole struct and
    // reads nothing past the buffer.
    std::memcpy(&image, bytes.data(), sizeof image);
    if (image.style != WINSTYLE_FRAME && image.style != WINSTYLE_TILED) {
        datakit::fail("%s: a standard dialog needs a resizable style (frame or tiled)",
                      win.c_str());
        return false;
    }
    if (!readAll(dir / lyt, &bytes)) {
        datakit::fail("%s: missing", lyt.c_str());
        return false;
    }
    LayoutRecords records{};
    if (!layoutParseImage(bytes.data(), bytes.size(), &records)) {
        datakit::fail("%s: does not load", lyt.c_str());
        return false;
    }
    bool ok = true;
    // A failed need does not end the loop, so one run reports all the widgets that are wrong in
    // this layout.
    for (const Need& n : d.needs) {
        LayoutRecord* r = layoutFindRecord(records.records, n.name);
        bool kind = false;
        // A missing record (null r) leaves kind false, so an absent widget and one of the wrong
        // type get the same message.
        for (uint8_t k : n.kinds) kind = kind || (r && r->Type() == k);
        if (!kind) {
            datakit::fail("%s: no widget \"%s\" of the kind the dialog needs", lyt.c_str(), n.name);
            ok = false;
        }
    }
    // The parsed records belong to this function; the returns above come before a successful parse
    // and have nothing to release.
    std::free(records.records);
    return ok;
}

bool checkDialogs(const datakit::Context& ctx) {
    const fs::path dir = ctx.homeDir / "LAYOUT";
    bool ok = true;
    // The call stands before "&& ok" so that the remaining dialogs are still checked after one
    // fails; the other way round, the first failure would skip them.
    for (const DialogFiles& d : dialogs()) ok = checkDialog(dir, d) && ok;
    return ok;
}

} // namespace

DATAKIT_STEP(23, "standard dialogs", checkDialogs);
