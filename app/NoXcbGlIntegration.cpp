#include "NoXcbGlIntegration.h"

#include <QGuiApplication>
#include <QOpenGLContext>

namespace {

const char kVariable[] = "QT_XCB_GL_INTEGRATION";

}  // namespace

NoXcbGlIntegration::NoXcbGlIntegration()
{
    if (qEnvironmentVariableIsSet(kVariable))
        return;
    qputenv(kVariable, "none");
    _set = true;
}

// The X11 platform reads the variable at the first question about OpenGL
// (or the first window that could use it) and keeps its answer. Other
// platforms are not asked: the offscreen one may open an X display for it.
void NoXcbGlIntegration::settle()
{
    if (!_set)
        return;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QOpenGLContext::supportsThreadedOpenGL();
    qunsetenv(kVariable);
    _set = false;
}
