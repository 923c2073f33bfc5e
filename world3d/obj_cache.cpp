// The reference cache: models, textures, colormaps and sprites shared by key name and
// freed with their last reference.
#include "world3d/world3d_local.h"

#include <strings.h>

#include <string>
#include <vector>

namespace {

// Requests search one doubly linked list by type and name: a hit raises the node's count, a miss
// loads the file and links a new node at the head. On an accelerated screen a texture or sprite is
// tried under its twin name first, then under the plain one. Release and Count look nodes up by
// type and object pointer, so a caller hands back the pointer it was given, whichever name was
// loaded. A node is linked only after its load has succeeded, so a lookup cannot meet an
// unfinished one.
struct Node {
    Node* next;
    Node* prev;
    int32_t type;
    std::string key; // kept whole: long names neither collide nor get cut
    void* object;
    int32_t count;
};

Node* s_head = nullptr;
// Model files being loaded now: a model that references itself through others is refused.
std::vector<std::string> s_loading;

bool sameName(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// Type is part of the identity, so one name may be held once as a model and once as a sprite.
// Letter case is ignored.
Node* find(int32_t type, const char* key) {
    for (Node* n = s_head; n; n = n->next)
        if (n->type == type && sameName(n->key, key)) return n;
    return nullptr;
}

Node* findObject(int32_t type, const void* object) {
    if (!object) return nullptr;
    for (Node* n = s_head; n; n = n->next)
        if (n->type == type && n->object == object) return n;
    return nullptr;
}

void pushHead(Node* n) {
    n->prev = nullptr;
    n->next = s_head;
    if (s_head) s_head->prev = n;
    s_head = n;
}

// A node without a predecessor is taken to be the head, so this must be called only on a node that
// is in the list.
void unlink(Node* n) {
    if (n->prev)
        n->prev->next = n->next;
    else
        s_head = n->next;
    if (n->next) n->next->prev = n->prev;
}

// The extension from the first '.', or an empty text.
std::string extensionOf(const std::string& name) {
    const size_t dot = name.find('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// The accelerated twin of a texture or sprite name; the name itself otherwise.
std::string twinOf(const std::string& name) {
    // The whole tail from the first dot must match: "road.mip" becomes "road.m16", but
    // "road.old.mip" has the extension ".old.mip" and keeps its name.
    const std::string ext = extensionOf(name);
    const std::string stem = name.substr(0, name.size() - ext.size());
    if (!strcasecmp(ext.c_str(), ".mip")) return stem + ".m16";
    if (!strcasecmp(ext.c_str(), ".srb")) return stem + ".s16";
    return name;
}

// The type picks the cast, so it must be the one the object was loaded under.
void freeObject(int32_t type, void* o) {
    switch (type) {
    case OBJREF_MODEL: Obj3d::Destroy(static_cast<Obj3d*>(o)); break;
    case OBJREF_MIP: mipUnload(static_cast<Mip*>(o)); break;
    case OBJREF_COLORMAP: colormapUnload(static_cast<Colormap*>(o)); break;
    case OBJREF_SPRITE: Srb::Free(static_cast<Srb*>(o)); break;
    default: break;
    }
}

bool loadNode(Node* n, ObjLoadCallback callback) {
    const char* name = n->key.c_str();
    if (n->type == OBJREF_MODEL) {
        // The key is still the file name here, since Reference() puts the caller's key in only
        // after the load. If a load of "a" leads to "b" and that asks for "a" again, the stack
        // holds both names and the second "a" is refused instead of recursing without end.
        for (const std::string& l : s_loading)
            if (sameName(l, name)) {
                DebugPrintf("Model \"%s\" references itself in ObjReference::Load()\n", name);
                return false;
            }
        s_loading.push_back(n->key);
        Obj3d* m = nullptr;
        const bool ok = Obj3d::Load(&m, name, callback);
        // Popped before the result is tested, so a failed load does not leave its name behind and
        // block later attempts.
        s_loading.pop_back();
        if (!ok) {
            DebugPrintf("Obj3d::Load() failed in ObjReference::Load() \"%s\"", name);
            return false;
        }
        n->object = m;
        return true;
    }
    // Other types are turned away before a file is opened, so there is nothing to close on this
    // path.
    if (n->type != OBJREF_MIP && n->type != OBJREF_COLORMAP && n->type != OBJREF_SPRITE)
        return false;
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, name)) {
        const std::string ext = extensionOf(n->key);
        // A missing twin is an ordinary case, as Reference() then falls back to the plain name, so
        // it is not logged.
        const bool twin = (n->type == OBJREF_MIP && !strcasecmp(ext.c_str(), ".m16")) ||
                          (n->type == OBJREF_SPRITE && !strcasecmp(ext.c_str(), ".s16"));
        if (!twin) DebugPrintf("Couldn't open file \"%s\"\n\n", name);
        return false;
    }
    bool ok = false;
    switch (n->type) {
    case OBJREF_MIP: {
        Mip* m = nullptr;
        ok = mipLoad(&m, f, false);
        if (ok) n->object = m;
        if (!ok) DebugPrintf("mipLoad() failed in ObjReference::Load() \"%s\"", name);
        break;
    }
    case OBJREF_COLORMAP: {
        Colormap* c = nullptr;
        ok = colormapLoad(&c, f);
        if (ok) n->object = c;
        if (!ok) DebugPrintf("colormapLoad() failed in ObjReference::Load() \"%s\"", name);
        break;
    }
    default: {
        Srb* s = nullptr;
        ok = Srb::Load(&s, f);
        if (ok) n->object = s;
        if (!ok) DebugPrintf("Srb::Load() failed in ObjReference::Load() \"%s\"", name);
        break;
    }
    }
    libfileClose(f);
    // A loader that reports success but yields no object counts as a failure.
    return ok && n->object;
}

// A new node loaded from its file name; null after a logged failure.
Node* loadNew(int32_t type, const std::string& file, ObjLoadCallback callback, bool quiet) {
    // The count starts at 1 for the caller who asked, so Reference() must not raise it again after
    // a load.
    Node* n = new (std::nothrow) Node{nullptr, nullptr, type, file, nullptr, 1};
    if (!n) {
        DebugPrintf("memAlloc() failed in ObjReference::Reference(%s)\n", file.c_str());
        return nullptr;
    }
    if (!loadNode(n, callback)) {
        if (!quiet) DebugPrintf("Load() failed in ObjReference::Reference()\n");
        delete n;
        return nullptr;
    }
    return n;
}

} // namespace

bool ObjReference::Reference(void** out, int32_t type, const char* fileName, const char* keyName,
                             ObjLoadCallback callback) {
    // Cleared before the other checks, so every failure with a valid out leaves null there.
    if (out) *out = nullptr;
    if (!out || !fileName || !keyName || !*fileName || !*keyName) return false;
    const std::string key = keyName, file = fileName;
    if (g_rasterProcs.screenIsAccelerated && screenIsAccelerated()) {
        const std::string key2 = twinOf(key);
        if (key2 != key) {
            // The twin is looked up under its own key, so a twin loaded earlier is shared without
            // touching the disk.
            if (Node* n = find(type, key2.c_str())) {
                ++n->count;
                *out = n->object;
                return true;
            }
            const std::string file2 = twinOf(file);
            if (file2 != file) {
                // Loaded quietly: on failure control drops to the plain lookup below.
                if (Node* n = loadNew(type, file2, callback, true)) {
                    n->key = key2;
                    pushHead(n);
                    *out = n->object;
                    return true;
                }
            }
        }
    }
    if (Node* n = find(type, key.c_str())) {
        ++n->count;
        *out = n->object;
        return true;
    }
    std::string base = file;
    if (type == OBJREF_MODEL) {
        const size_t dot = file.find('.');
        if (dot != std::string::npos) {
            // Everything after the first dot is replaced: "car.3do" is probed as "car.3DO". If
            // that does not open, the name as given is loaded.
            const std::string upper = file.substr(0, dot + 1) + "3DO";
            // Probed where the model is read from: the library folder.
            file_tag* f = nullptr;
            if (libfileOpenRead(&f, upper.c_str())) {
                libfileClose(f);
                base = upper;
            }
        }
    }
    Node* n = loadNew(type, base, callback, false);
    if (!n) return false;
    // From here on the node is found by the caller's key, which may differ from the file name it
    // was loaded by.
    n->key = key;
    pushHead(n);
    *out = n->object;
    return true;
}

bool ObjReference::ReferenceByName(void** out, int32_t type, const char* name,
                                   ObjLoadCallback callback) {
    return Reference(out, type, name, name, callback);
}

void ObjReference::Release(int32_t type, void* object) {
    Node* n = findObject(type, object);
    if (!n) return;
    // With two references the first release leaves a count of 1 and the object stays; the second
    // goes on to free it.
    if (--n->count > 0) return;
    // Unlinked before the object is freed, so the list holds no node with a dead object while the
    // free runs.
    unlink(n);
    freeObject(type, n->object);
    delete n;
}

int32_t ObjReference::Count(int32_t type, const void* object) {
    const Node* n = findObject(type, object);
    return n ? n->count : 0;
}
