// llvmpipe through EGL's surfaceless platform: per API a context with no surface, framebuffer
// objects over a GL_RGB565 and a GL_RGBA8 renderbuffer, one vertex buffer holding every triangle.
// The GL entry points are looked up through EGL, so the same code drives both contexts.
#include "bench/softgpu/llvmpipe_peer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace peer {
namespace {

// The entry points used, each looked up by name.
#define PEER_GL(X)                                                                                 \
    X(glAttachShader)                                                                              \
    X(glBindAttribLocation)                                                                        \
    X(glBindBuffer) X(glBindFramebuffer) X(glBindRenderbuffer) X(glBindTexture) X(                 \
        glBindVertexArray) X(glBlendFunc) X(glBufferData) X(glCheckFramebufferStatus) X(glClear)   \
        X(glClearColor) X(glCompileShader) X(glCreateProgram) X(glCreateShader) X(glDeleteBuffers) \
            X(glDeleteFramebuffers) X(glDeleteProgram) X(glDeleteRenderbuffers) X(glDeleteShader)  \
                X(glDeleteTextures) X(glDeleteVertexArrays) X(glDisable) X(glDrawArrays)           \
                    X(glEnable) X(glEnableVertexAttribArray) X(glFinish)                           \
                        X(glFramebufferRenderbuffer) X(glGenBuffers) X(glGenFramebuffers)          \
                            X(glGenRenderbuffers) X(glGenTextures) X(glGenVertexArrays)            \
                                X(glGetError) X(glGetProgramiv) X(glGetShaderiv) X(glGetString)    \
                                    X(glGetUniformLocation) X(glLinkProgram) X(glReadPixels)       \
                                        X(glRenderbufferStorage) X(glShaderSource) X(glTexImage2D) \
                                            X(glTexParameteri) X(glUniform1i) X(glUseProgram)      \
                                                X(glVertexAttribPointer) X(glViewport)

// Holds one pointer for each name in PEER_GL, typed by decltype from the header's declaration. The
// operand is never evaluated, so these names need no GL library at link time. The pointers stay
// null until loadGl() runs.
struct Gl {
#define PEER_GL_FIELD(f) decltype(&::f) f = nullptr;
    PEER_GL(PEER_GL_FIELD)
#undef PEER_GL_FIELD
} gl;

// Looks up every name even after one fails, and returns false if any came back null. EGL's
// pointers do not depend on a context, so one table filled before any context exists serves both
// APIs.
bool loadGl() {
    bool ok = true;
#define PEER_GL_LOAD(f)                                                                            \
    gl.f = reinterpret_cast<decltype(&::f)>(eglGetProcAddress(#f));                                \
    ok = ok && gl.f;
    PEER_GL(PEER_GL_LOAD)
#undef PEER_GL_LOAD
    return ok;
}

// The interleaved layout of the vertex buffers: 40 bytes, with color at offset 16 and tex at 32.
// attributes() describes the same layout to GL, so a change of a member's type or count must be
// made there too.
struct GlVertex {
    float pos[4];
    float color[4];
    float tex[2];
};

// One API's context and what was loaded into it.
struct Context {
    // EGL_NO_CONTEXT marks an API that is not available; has(), makeCurrent() and release() all go
    // by it.
    EGLContext context = EGL_NO_CONTEXT;
    // A framebuffer name of 0 means that the layout cannot be drawn in this API, which is what
    // has(api, target) reports.
    GLuint framebuffers[2] = {}, renderbuffers[2] = {}; // by Target
    GLuint texture = 0, vertexArray = 0;
    GLuint buffers[2] = {}; // as given, flat
    // Indexed by the numeric value of Shading, so the enum's order, kColours and the tests on
    // `shading` in the two shader builders must agree.
    GLuint programs[5] = {};
};

struct State {
    EGLDisplay display = EGL_NO_DISPLAY;
    Context contexts[2];
    Api current = Api::Gles2;
    // Vertices, not triangles, taken from the first list given to load(). frame() draws the flat
    // buffer with the same count, so the flat list needs at least as many vertices.
    GLsizei count = 0;
    int width = 0, height = 0;
} s;

Context& of(Api api) {
    return s.contexts[int(api)];
}

// The caller's own LP_NUM_THREADS, put back for the default case.
std::optional<std::string> g_userThreads;
// Lets open() read the variable once, before its first setenv. Reading it again on a later open()
// would take this code's own setting for the caller's.
bool g_userThreadsRead = false;

// The shaders in each API's language: the same arithmetic. The colour is interpolated along the
// screen, as softgpu's is: in OpenGL 3.3 by `noperspective`; ES 2 has no such qualifier, so its
// shader carries the colour times w and w, whose quotient each fragment takes (the perspective
// divisions cancel). Flat cells have one colour: how it is interpolated does not matter there.
std::string vertexShader(Api api, int shading) {
    const bool linear = shading != 0;
    // Halfway on the screen between colour 0 at w 1 and colour 1 at w 3, a plain varying would
    // give 0.25. Carrying colour times w and w itself, and dividing in the fragment shader, gives
    // 0.5, the value linear along the screen.
    if (api == Api::Gles2)
        return std::string("attribute vec4 pos; attribute vec4 col; attribute vec2 tc;\n"
                           "varying vec4 vcol; varying vec2 vtc;") +
               (linear ? " varying float vw;" : "") +
               "\nvoid main() { gl_Position = pos; vtc = tc; " +
               (linear ? "vcol = col * pos.w; vw = pos.w; }\n" : "vcol = col; }\n");
    return std::string("#version 330 core\n"
                       "in vec4 pos; in vec4 col; in vec2 tc; ") +
           (linear ? "noperspective " : "") +
           "out vec4 vcol; out vec2 vtc;\n"
           "void main() { gl_Position = pos; vcol = col; vtc = tc; }\n";
}

// Per shading: the colour from the vertex colour `c` and the texel `t`.
const char* kColours[5] = {
    "c",                        // flat: the same at every vertex of a cell
    "c",                        // Gouraud
    "vec4(t.rgb * c.rgb, 1.0)", // bilinear and point: texel x colour, opaque
    "vec4(t.rgb * c.rgb, 1.0)",
    "t * c", // blended: alpha = texel alpha x colour alpha
};

std::string fragmentShader(Api api, int shading) {
    // These tests mirror kColours: entries from 2 on use `t`, so only those shaders declare a
    // sampler and fetch a texel.
    const bool textured = shading >= 2, linear = shading != 0;
    // The sampler is called `t` here and `tex` in the 3.3 shader, and use() asks for it by that
    // name. The local `t` may be initialised from the sampler `t` because a GLSL name's scope
    // starts after its initialiser.
    if (api == Api::Gles2)
        return std::string("precision mediump float; varying vec4 vcol; varying vec2 vtc;\n") +
               (linear ? "varying float vw;\n" : "") + (textured ? "uniform sampler2D t;\n" : "") +
               "void main() { vec4 c = vcol" + (linear ? " / vw" : "") + "; " +
               (textured ? "vec4 t = texture2D(t, vtc); " : "") +
               "gl_FragColor = " + kColours[shading] + "; }\n";
    // The `noperspective` here has to match the vertex shader's output, so both builders derive it
    // from the same test, shading != 0.
    return std::string("#version 330 core\n") + (linear ? "noperspective " : "") +
           "in vec4 vcol; in vec2 vtc; out vec4 o;\n" +
           (textured ? "uniform sampler2D tex;\n" : "") + "void main() { vec4 c = vcol; " +
           (textured ? "vec4 t = texture(tex, vtc); " : "") + "o = " + kColours[shading] + "; }\n";
}

// Returns 0 when compilation fails, which GL never uses as a shader's name. GL copies the text in
// glShaderSource, so `source` need not outlive the call.
GLuint shader(GLenum kind, const std::string& source) {
    GLuint h = gl.glCreateShader(kind);
    const char* text = source.c_str();
    gl.glShaderSource(h, 1, &text, nullptr);
    gl.glCompileShader(h);
    GLint ok = 0;
    gl.glGetShaderiv(h, GL_COMPILE_STATUS, &ok);
    return ok ? h : 0;
}

GLuint program(Api api, int shading) {
    GLuint vs = shader(GL_VERTEX_SHADER, vertexShader(api, shading)),
           fs = shader(GL_FRAGMENT_SHADER, fragmentShader(api, shading));
    if (!vs || !fs) return 0;
    GLuint p = gl.glCreateProgram();
    gl.glAttachShader(p, vs);
    gl.glAttachShader(p, fs);
    // Attribute locations take effect at the link, so they are bound before it. Fixing them at 0,
    // 1 and 2 lets attributes() serve every program of both APIs.
    gl.glBindAttribLocation(p, 0, "pos");
    gl.glBindAttribLocation(p, 1, "col");
    gl.glBindAttribLocation(p, 2, "tc");
    gl.glLinkProgram(p);
    // A shader attached to a program is only marked for deletion and goes when the program does,
    // so release() has only programs to delete.
    gl.glDeleteShader(vs);
    gl.glDeleteShader(fs);
    GLint ok = 0;
    gl.glGetProgramiv(p, GL_LINK_STATUS, &ok);
    return ok ? p : 0;
}

// Each glVertexAttribPointer captures the buffer bound to GL_ARRAY_BUFFER at that moment, so use()
// binds the wanted buffer first and calls this again on each change. The pointer arguments are
// byte offsets into that buffer.
void attributes() {
    gl.glEnableVertexAttribArray(0);
    gl.glEnableVertexAttribArray(1);
    gl.glEnableVertexAttribArray(2);
    gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(GlVertex), nullptr);
    gl.glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(GlVertex),
                             reinterpret_cast<void*>(offsetof(GlVertex, color)));
    gl.glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(GlVertex),
                             reinterpret_cast<void*>(offsetof(GlVertex, tex)));
}

// Screen positions back to clip space: x and y scaled by w = 1 / rhw, so that the rasteriser
// divides them out again and interpolates the texture in perspective.
GLuint upload(const std::vector<SgVertex>& triangles, int width, int height) {
    std::vector<GlVertex> v;
    v.reserve(triangles.size());
    for (const SgVertex& t : triangles) {
        // rhw must not be 0. An rhw of 0.5 gives w = 2.
        float w = 1.0f / t.rhw;
        // On a 640 wide target x = 480 becomes 0.5; with w = 2 the clip x is 1.0, which the
        // division turns back into 0.5. y is not flipped: y = 0 maps to -1, the framebuffer's row
        // 0, which glReadPixels returns first.
        float x = t.x / float(width) * 2 - 1, y = t.y / float(height) * 2 - 1;
        // The colour is 0xAARRGGBB: 0x80FF4000 becomes red 1, green 64/255, blue 0, alpha 128/255.
        // z is 0 throughout, as the framebuffers have no depth attachment.
        GlVertex g{{x * w, y * w, 0, w},
                   {float((t.color >> 16) & 255) / 255, float((t.color >> 8) & 255) / 255,
                    float(t.color & 255) / 255, float(t.color >> 24) / 255},
                   {t.u, t.v}};
        v.push_back(g);
    }
    GLuint b = 0;
    gl.glGenBuffers(1, &b);
    gl.glBindBuffer(GL_ARRAY_BUFFER, b);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(GlVertex)), v.data(),
                    GL_STATIC_DRAW);
    return b;
}

bool makeCurrent(Api api) {
    const Context& c = of(api);
    if (c.context == EGL_NO_CONTEXT) return false;
    s.current = api;
    return eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, c.context);
}

// eglCreateContext makes a context of the API last bound on the thread, so each branch binds its
// own first. With no surface to match, the context is made without a config.
EGLContext createContext(Api api) {
    if (api == Api::Gles2) {
        eglBindAPI(EGL_OPENGL_ES_API);
        const EGLint a[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        return eglCreateContext(s.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, a);
    }
    if (!eglBindAPI(EGL_OPENGL_API)) return EGL_NO_CONTEXT;
    const EGLint a[] = {EGL_CONTEXT_MAJOR_VERSION,
                        3,
                        EGL_CONTEXT_MINOR_VERSION,
                        3,
                        EGL_CONTEXT_OPENGL_PROFILE_MASK,
                        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                        EGL_NONE};
    return eglCreateContext(s.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, a);
}

// Builds everything use() and frame() need in one API's context. On false, part of it may already
// exist; load() then calls release(), which deletes what was made along with the context.
bool loadInto(Api api, const std::vector<SgVertex>& triangles,
              const std::vector<SgVertex>& flatTriangles,
              const std::vector<std::vector<uint32_t>>& levels, int size) {
    if (!makeCurrent(api)) return false;
    Context& c = of(api);
    const int width = s.width, height = s.height;
    // Core contexts draw only with a vertex array object bound; one serves both buffers.
    if (api == Api::Gl33Core) {
        gl.glGenVertexArrays(1, &c.vertexArray);
        gl.glBindVertexArray(c.vertexArray);
    }
    // ES 2 has GL_RGBA8 as OES_rgb8_rgba8, which llvmpipe offers.
    const GLenum layouts[2] = {GL_RGB565, GL_RGBA8};
    gl.glGenRenderbuffers(2, c.renderbuffers);
    gl.glGenFramebuffers(2, c.framebuffers);
    for (int i = 0; i < 2; ++i) {
        gl.glBindRenderbuffer(GL_RENDERBUFFER, c.renderbuffers[i]);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, layouts[i], width, height);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, c.framebuffers[i]);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                     c.renderbuffers[i]);
        if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            // The name is zeroed so that has(api, target) turns false. The renderbuffer stays
            // until release().
            gl.glDeleteFramebuffers(1, &c.framebuffers[i]);
            c.framebuffers[i] = 0; // that layout is not measured in this API
            continue;
        }
        // A context first made current without a surface starts with an empty viewport, so it must
        // be set. It is context state, and both targets have the same size.
        gl.glViewport(0, 0, width, height);
        gl.glClearColor(0, 0, 0, 1);
        // Black is what drawnPixels() compares with. frame() does not clear, so repeated frames
        // draw over the earlier ones.
        gl.glClear(GL_COLOR_BUFFER_BIT);
    }

    if (!c.framebuffers[0] && !c.framebuffers[1]) return false;
    c.buffers[0] = upload(triangles, width, height);
    c.buffers[1] = upload(flatTriangles, width, height);

    gl.glGenTextures(1, &c.texture);
    gl.glBindTexture(GL_TEXTURE_2D, c.texture);
    for (size_t l = 0; l < levels.size(); ++l) {
        // With size 256, level 3 has side 32; the max keeps a side from reaching 0. levels[l] must
        // hold side x side texels, and the levels must run down to 1 x 1, or the mipmapped filters
        // see an incomplete texture.
        int side = std::max(1, size >> l);
        std::vector<uint8_t> rgba;
        for (uint32_t t : levels[l]) {
            // GL_RGBA bytes go in the order red, green, blue, alpha: 0x80FF4020 is stored as FF 40
            // 20 80.
            rgba.push_back(uint8_t(t >> 16));
            rgba.push_back(uint8_t(t >> 8));
            rgba.push_back(uint8_t(t));
            rgba.push_back(uint8_t(t >> 24));
        }
        gl.glTexImage2D(GL_TEXTURE_2D, GLint(l), GL_RGBA, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        rgba.data());
    }
    for (int i = 0; i < 5; ++i)
        if (!(c.programs[i] = program(api, i))) return false;
    // GL keeps an error until it is read, so this one check covers the calls above.
    return gl.glGetError() == GL_NO_ERROR;
}

void release(Api api) {
    Context& c = of(api);
    if (c.context == EGL_NO_CONTEXT) return;
    // GL deletes names in the current context, so this API's must be current first. Names still 0
    // after a partial load are ignored by the delete calls.
    if (makeCurrent(api)) {
        gl.glDeleteFramebuffers(2, c.framebuffers);
        gl.glDeleteRenderbuffers(2, c.renderbuffers);
        gl.glDeleteBuffers(2, c.buffers);
        gl.glDeleteTextures(1, &c.texture);
        // Only the 3.3 context makes a vertex array; ES 2 has no such call in its core.
        if (c.vertexArray) gl.glDeleteVertexArrays(1, &c.vertexArray);
        for (GLuint p : c.programs) gl.glDeleteProgram(p);
    }
    // A context that is still current is not destroyed until it is let go, hence the unbinding
    // first.
    eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(s.display, c.context);
    c = Context{};
}

} // namespace

const char* name(Api api) {
    return api == Api::Gles2 ? "ES2" : "GL3.3";
}

const char* name(Target target) {
    return target == Target::Rgb565 ? "565" : "RGBA8";
}

bool open(int threads, std::string& error) {
    // Ends any earlier display, so that the variables set below are read afresh at the next
    // initialisation.
    close();
    if (!g_userThreadsRead) {
        if (const char* v = std::getenv("LP_NUM_THREADS")) g_userThreads = v;
        g_userThreadsRead = true;
    }
    // llvmpipe reads these when the display is initialised.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    // A negative count is the default case; 0 and above are set as given.
    if (threads >= 0)
        setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
    else if (g_userThreads)
        setenv("LP_NUM_THREADS", g_userThreads->c_str(), 1);
    else
        unsetenv("LP_NUM_THREADS");

    auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getDisplay) {
        error = "EGL has no eglGetPlatformDisplayEXT";
        return false;
    }
    s.display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (s.display == EGL_NO_DISPLAY || !eglInitialize(s.display, &major, &minor)) {
        error = "no surfaceless EGL display (are Mesa's EGL drivers installed?)";
        // close() takes EGL_NO_DISPLAY for nothing to do, so a display that failed to initialise
        // is not terminated.
        s.display = EGL_NO_DISPLAY;
        return false;
    }
    if (!loadGl()) {
        error = "EGL does not give the OpenGL entry points";
        close();
        return false;
    }
    for (Api api : kApis) {
        Context& c = of(api);
        c.context = createContext(api);
        if (c.context == EGL_NO_CONTEXT) continue;
        const char* n =
            makeCurrent(api) ? reinterpret_cast<const char*>(gl.glGetString(GL_RENDERER)) : nullptr;
        // The environment only asks for llvmpipe, so the renderer's own name is checked. A context
        // on another renderer is dropped, and the other API may still serve.
        if (!n || !std::strstr(n, "llvmpipe")) {
            error = std::string("the renderer is not llvmpipe: ") + (n ? n : "none");
            release(api);
        }
    }
    if (!has(Api::Gles2) && !has(Api::Gl33Core)) {
        if (error.empty()) error = "no OpenGL context without a surface";
        close();
        return false;
    }
    // One API may have been turned down with a reason above while the other works; that still
    // counts as success.
    error.clear();
    return true;
}

// May be called when nothing is open. The contexts go before the display they belong to, then the
// whole state is reset; the loaded pointers and the caller's thread setting are kept.
void close() {
    if (s.display == EGL_NO_DISPLAY) return;
    for (Api api : kApis) release(api);
    eglTerminate(s.display);
    s = State{};
}

// Also turns false when load() had to release every context, after which open() is needed again.
bool isOpen() {
    return has(Api::Gles2) || has(Api::Gl33Core);
}

bool has(Api api) {
    return of(api).context != EGL_NO_CONTEXT;
}

bool has(Api api, Target target) {
    return has(api) && of(api).framebuffers[int(target)] != 0;
}

bool load(const std::vector<SgVertex>& triangles, const std::vector<SgVertex>& flatTriangles,
          int width, int height, const std::vector<std::vector<uint32_t>>& levels, int size) {
    if (!isOpen()) return false;
    // loadInto() reads the size from the state, so it is set before the loop.
    s.width = width;
    s.height = height;
    s.count = static_cast<GLsizei>(triangles.size());
    bool any = false;
    for (Api api : kApis) {
        if (!has(api)) continue;
        if (loadInto(api, triangles, flatTriangles, levels, size))
            any = true;
        else
            release(api);
    }
    return any;
}

// Call it only for a pair that has(api, target) reports: framebuffer 0 is no drawable target in a
// context without a surface.
void use(Api api, Target target, Shading shading) {
    if (!makeCurrent(api)) return;
    const Context& c = of(api);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, c.framebuffers[int(target)]);
    int i = static_cast<int>(shading);
    gl.glBindBuffer(GL_ARRAY_BUFFER, c.buffers[shading == Shading::Flat ? 1 : 0]);
    attributes();
    gl.glUseProgram(c.programs[i]);
    // The flat and Gouraud programs have no sampler; their location is -1, which glUniform1i
    // ignores. Unit 0 is where loadInto() bound the texture.
    gl.glUniform1i(gl.glGetUniformLocation(c.programs[i], api == Api::Gles2 ? "t" : "tex"), 0);
    bool point = shading == Shading::Point;
    // Filters belong to the one texture all shadings share, so they are set on every call. Both
    // choices read a single mipmap level.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                       point ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
    // Blending stays as the last call left it, so the other shadings must switch it off.
    if (shading == Shading::BilinearBlend) {
        gl.glEnable(GL_BLEND);
        gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        gl.glDisable(GL_BLEND);
    }
}

void frame() {
    gl.glDrawArrays(GL_TRIANGLES, 0, s.count);
    // Without the wait, a timing would cover little more than handing over the commands.
    gl.glFinish();
}

// Reads the framebuffer bound by the last use(). Alpha is left out, since the clear sets it to 1,
// and a triangle drawn in pure black is not counted: 0, 0, 0, 255 adds nothing, while 0, 0, 8, 255
// adds one.
int drawnPixels() {
    std::vector<uint8_t> px(size_t(s.width) * s.height * 4);
    gl.glReadPixels(0, 0, s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    int n = 0;
    for (size_t i = 0; i < px.size(); i += 4) n += px[i] || px[i + 1] || px[i + 2];
    return n;
}

} // namespace peer
