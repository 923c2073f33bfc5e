// llvmpipe through EGL's surfaceless platform: a context with no surface, a framebuffer object
// over a GL_RGB565 renderbuffer, one vertex buffer holding every triangle.
#include "bench/softgpu/llvmpipe_peer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace peer {
namespace {

struct GlVertex {
    float pos[4];
    float color[4];
    float tex[2];
};

struct State {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint framebuffer = 0, renderbuffer = 0, texture = 0;
    GLuint buffers[2] = {}; // as given, flat
    GLuint programs[5] = {};
    GLsizei count = 0;
    int width = 0, height = 0;
} s;

// The caller's own LP_NUM_THREADS, put back for the default case.
std::optional<std::string> g_userThreads;
bool g_userThreadsRead = false;

const char* kVertexShader = "attribute vec4 pos; attribute vec4 col; attribute vec2 tc;\n"
                            "varying vec4 vcol; varying vec2 vtc;\n"
                            "void main() { gl_Position = pos; vcol = col; vtc = tc; }\n";

const char* kFragmentShaders[5] = {
    // flat and Gouraud: the vertex colour (the same at every vertex of a flat cell)
    "precision mediump float; varying vec4 vcol;\n"
    "void main() { gl_FragColor = vcol; }\n",
    "precision mediump float; varying vec4 vcol;\n"
    "void main() { gl_FragColor = vcol; }\n",
    // bilinear and point: texel x colour, opaque
    "precision mediump float; varying vec4 vcol; varying vec2 vtc; uniform sampler2D t;\n"
    "void main() { gl_FragColor = vec4(texture2D(t, vtc).rgb * vcol.rgb, 1.0); }\n",
    "precision mediump float; varying vec4 vcol; varying vec2 vtc; uniform sampler2D t;\n"
    "void main() { gl_FragColor = vec4(texture2D(t, vtc).rgb * vcol.rgb, 1.0); }\n",
    // blended: alpha = texel alpha x colour alpha
    "precision mediump float; varying vec4 vcol; varying vec2 vtc; uniform sampler2D t;\n"
    "void main() { gl_FragColor = texture2D(t, vtc) * vcol; }\n",
};

GLuint shader(GLenum kind, const char* source) {
    GLuint h = glCreateShader(kind);
    glShaderSource(h, 1, &source, nullptr);
    glCompileShader(h);
    GLint ok = 0;
    glGetShaderiv(h, GL_COMPILE_STATUS, &ok);
    return ok ? h : 0;
}

GLuint program(const char* fragment) {
    GLuint vs = shader(GL_VERTEX_SHADER, kVertexShader), fs = shader(GL_FRAGMENT_SHADER, fragment);
    if (!vs || !fs) return 0;
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glBindAttribLocation(p, 0, "pos");
    glBindAttribLocation(p, 1, "col");
    glBindAttribLocation(p, 2, "tc");
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    return ok ? p : 0;
}

void attributes() {
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(GlVertex), nullptr);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(GlVertex),
                          reinterpret_cast<void*>(offsetof(GlVertex, color)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(GlVertex),
                          reinterpret_cast<void*>(offsetof(GlVertex, tex)));
}

// Screen positions back to clip space: x and y scaled by w = 1 / rhw, so that the rasteriser
// divides them out again and interpolates the texture in perspective.
GLuint upload(const std::vector<SgVertex>& triangles, int width, int height) {
    std::vector<GlVertex> v;
    v.reserve(triangles.size());
    for (const SgVertex& t : triangles) {
        float w = 1.0f / t.rhw;
        float x = t.x / float(width) * 2 - 1, y = t.y / float(height) * 2 - 1;
        GlVertex g{{x * w, y * w, 0, w},
                   {float((t.color >> 16) & 255) / 255, float((t.color >> 8) & 255) / 255,
                    float(t.color & 255) / 255, float(t.color >> 24) / 255},
                   {t.u, t.v}};
        v.push_back(g);
    }
    GLuint b = 0;
    glGenBuffers(1, &b);
    glBindBuffer(GL_ARRAY_BUFFER, b);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(GlVertex)), v.data(),
                 GL_STATIC_DRAW);
    return b;
}

} // namespace

bool open(int threads, std::string& error) {
    close();
    if (!g_userThreadsRead) {
        if (const char* v = std::getenv("LP_NUM_THREADS")) g_userThreads = v;
        g_userThreadsRead = true;
    }
    // llvmpipe reads these when the display is initialised.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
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
        s.display = EGL_NO_DISPLAY;
        return false;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    s.context = eglCreateContext(s.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (s.context == EGL_NO_CONTEXT ||
        !eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, s.context)) {
        error = "no OpenGL ES context without a surface";
        close();
        return false;
    }
    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!name || !std::strstr(name, "llvmpipe")) {
        error = std::string("the renderer is not llvmpipe: ") + (name ? name : "none");
        close();
        return false;
    }
    return true;
}

void close() {
    if (s.display == EGL_NO_DISPLAY) return;
    if (s.context != EGL_NO_CONTEXT) {
        glDeleteFramebuffers(1, &s.framebuffer);
        glDeleteRenderbuffers(1, &s.renderbuffer);
        glDeleteBuffers(2, s.buffers);
        glDeleteTextures(1, &s.texture);
        for (GLuint p : s.programs) glDeleteProgram(p);
        eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(s.display, s.context);
    }
    eglTerminate(s.display);
    s = State{};
}

bool isOpen() {
    return s.context != EGL_NO_CONTEXT;
}

std::string renderer() {
    const char* name = isOpen() ? reinterpret_cast<const char*>(glGetString(GL_RENDERER)) : nullptr;
    return name ? name : "";
}

bool load(const std::vector<SgVertex>& triangles, const std::vector<SgVertex>& flatTriangles,
          int width, int height, const std::vector<std::vector<uint32_t>>& levels, int size) {
    if (!isOpen()) return false;
    s.width = width;
    s.height = height;
    glGenRenderbuffers(1, &s.renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, s.renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB565, width, height);
    glGenFramebuffers(1, &s.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              s.renderbuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    s.count = static_cast<GLsizei>(triangles.size());
    s.buffers[0] = upload(triangles, width, height);
    s.buffers[1] = upload(flatTriangles, width, height);

    glGenTextures(1, &s.texture);
    glBindTexture(GL_TEXTURE_2D, s.texture);
    for (size_t l = 0; l < levels.size(); ++l) {
        int side = std::max(1, size >> l);
        std::vector<uint8_t> rgba;
        for (uint32_t t : levels[l]) {
            rgba.push_back(uint8_t(t >> 16));
            rgba.push_back(uint8_t(t >> 8));
            rgba.push_back(uint8_t(t));
            rgba.push_back(uint8_t(t >> 24));
        }
        glTexImage2D(GL_TEXTURE_2D, GLint(l), GL_RGBA, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     rgba.data());
    }
    for (int i = 0; i < 5; ++i)
        if (!(s.programs[i] = program(kFragmentShaders[i]))) return false;
    return glGetError() == GL_NO_ERROR;
}

void use(Shading shading) {
    int i = static_cast<int>(shading);
    glBindBuffer(GL_ARRAY_BUFFER, s.buffers[shading == Shading::Flat ? 1 : 0]);
    attributes();
    glUseProgram(s.programs[i]);
    glUniform1i(glGetUniformLocation(s.programs[i], "t"), 0);
    bool point = shading == Shading::Point;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    point ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
    if (shading == Shading::BilinearBlend) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
}

void frame() {
    glDrawArrays(GL_TRIANGLES, 0, s.count);
    glFinish();
}

int drawnPixels() {
    std::vector<uint8_t> px(size_t(s.width) * s.height * 4);
    glReadPixels(0, 0, s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    int n = 0;
    for (size_t i = 0; i < px.size(); i += 4) n += px[i] || px[i + 1] || px[i + 2];
    return n;
}

} // namespace peer
