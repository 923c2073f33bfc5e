// The report that names a DirectDraw or Direct3D result code.
#include "raster/d3d/d3d_local.h"

#include <cstring>

namespace d3d {
namespace {

// Turns a DirectDraw or Direct3D result code into a readable line through _Error. The table pairs
// a code with the text to print, and reportError searches it from the top. A caller with a message
// of its own goes through fail, which prints that message first and then hands the code to
// reportError, so the two lines stand together. No state is kept between calls.
struct Name {
    DdResult code;
    const char* text;
    bool padded; // written in a field of 37 characters
};

// The # operator takes the argument as written, before macro expansion, so the text is the
// constant's own name and cannot drift from its code.
#define N(code)                                                                                    \
    { code, #code, false }
// Same pairing as N, but the row asks for the 37-character field.
#define P(code)                                                                                    \
    { code, #code, true }
const Name kNames[] = {
    N(DDERR_GENERIC),
    N(DDERR_UNSUPPORTED),
    N(DDERR_OUTOFMEMORY),
    N(DDERR_INVALIDPARAMS),
    N(DDERR_CANNOTATTACHSURFACE),
    N(DDERR_CURRENTLYNOTAVAIL),
    N(DDERR_INVALIDCAPS),
    N(DDERR_INVALIDCLIPLIST),
    N(DDERR_INVALIDOBJECT),
    N(DDERR_INVALIDPIXELFORMAT),
    N(DDERR_INVALIDRECT),
    N(DDERR_INVALIDSURFACETYPE),
    N(DDERR_NOBLTHW),
    N(DDERR_NOTEXTUREHW),
    N(DDERR_OUTOFVIDEOMEMORY),
    N(DDERR_SURFACEBUSY),
    N(DDERR_SURFACELOST),
    N(DDERR_SURFACENOTINVIDMEM),
    N(DDERR_TOOBIGHEIGHT),
    N(DDERR_TOOBIGSIZE),
    N(DDERR_TOOBIGWIDTH),
    N(DDERR_WASSTILLDRAWING),
    N(D3DERR_INVALID_DEVICE),
    N(D3DERR_INITFAILED),
    N(D3DERR_DEVICEAGGREGATED),
    {D3DERR_EXECUTE_CREATE_FAILED, "D3DERR_EXECUTE_CREATE_FAILED\t ", false},
    P(D3DERR_EXECUTE_DESTROY_FAILED),
    P(D3DERR_EXECUTE_LOCK_FAILED),
    P(D3DERR_EXECUTE_UNLOCK_FAILED),
    P(D3DERR_EXECUTE_LOCKED),
    P(D3DERR_EXECUTE_NOT_LOCKED),
    P(D3DERR_EXECUTE_FAILED),
    P(D3DERR_EXECUTE_CLIPPED_FAILED),
    N(D3DERR_TEXTURE_NO_SUPPORT),
    N(D3DERR_TEXTURE_CREATE_FAILED),
    N(D3DERR_TEXTURE_DESTROY_FAILED),
    N(D3DERR_TEXTURE_LOCK_FAILED),
    N(D3DERR_TEXTURE_UNLOCK_FAILED),
    N(D3DERR_TEXTURE_LOAD_FAILED),
    N(D3DERR_TEXTURE_SWAP_FAILED),
    N(D3DERR_TEXTURE_LOCKED),
    N(D3DERR_TEXTURE_NOT_LOCKED),
    N(D3DERR_TEXTURE_GETSURF_FAILED),
    N(D3DERR_TEXTURE_BADSIZE),
    P(D3DERR_MATRIX_CREATE_FAILED),
    P(D3DERR_MATRIX_DESTROY_FAILED),
    P(D3DERR_MATRIX_SETDATA_FAILED),
    P(D3DERR_MATRIX_GETDATA_FAILED),
    P(D3DERR_SETVIEWPORTDATA_FAILED),
    P(D3DERR_MATERIAL_CREATE_FAILED),
    P(D3DERR_MATERIAL_DESTROY_FAILED),
    P(D3DERR_MATERIAL_SETDATA_FAILED),
    P(D3DERR_MATERIAL_GETDATA_FAILED),
    P(D3DERR_LIGHT_SET_FAILED),
    N(D3DERR_INVALIDCURRENTVIEWPORT),
    N(D3DERR_INVALIDPRIMITIVETYPE),
    N(D3DERR_INVALIDVERTEXTYPE),
    N(D3DERR_INVALIDRAMPTEXTURE),
    N(D3DERR_SCENE_IN_SCENE),
    N(D3DERR_SCENE_NOT_IN_SCENE),
    N(D3DERR_SCENE_BEGIN_FAILED),
    N(D3DERR_SCENE_END_FAILED),
    N(D3DERR_INBEGIN),
    N(D3DERR_NOTINBEGIN),
};
#undef N
#undef P

} // namespace

void reportError(DdResult code) {
    for (const Name& n : kNames) {
        // The first row with an equal code wins, so an alias further down would not be printed.
        if (n.code != code) continue;
        // The field is filled with blanks on the right: D3DERR_EXECUTE_LOCKED has 21 characters,
        // so 16 blanks come before the line end.
        if (n.padded)
            _Error("D3D: %-37s\n", n.text);
        else
            _Error("D3D: %s\n", n.text);
        return;
    }
    // A code without a row, DD_OK included, is still shown by its number.
    _Error("D3D: DDERR_UNKNOWN %d\n", int(code));
}

void fail(const char* text, DdResult code) {
    _Error("D3D: %s\n", text);
    reportError(code);
}

} // namespace d3d
