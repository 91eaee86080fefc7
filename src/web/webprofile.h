#pragma once

#include <QString>

class QWebEngineProfile;

// Process set-up the browser engine needs before the QApplication exists: the shared GL context,
// the engine's switches (withEngineSwitches, into QTWEBENGINE_CHROMIUM_FLAGS), and the sandbox
// rule. The engine cannot sandbox its renderers for root, so running as root the sandbox
// is turned off and standard error says so once; for every other user it stays on.
void prepareBrowserEngine();

// `given` (the engine's switches, blank-separated) with one renderer process per site and without
// the engine's intensive throttling of hidden pages' timers, each added once, the switches given
// kept.
QByteArray withEngineSwitches(const QByteArray& given);

// How the engine's pages reach the screen. Through OpenGL only when it is a GPU's: with a software
// rasteriser (Mesa's llvmpipe, the usual case without GPU drivers and on virtual displays) every
// frame of every window that holds a page would be composed through GL on the CPU, on the UI
// thread, and the engine then draws no WebGL anyway; Qt Quick's software renderer does the same
// work several times faster. A backend set through QT_QUICK_BACKEND or QSG_RHI_BACKEND stays.
// Decided once per process, before the engine's first use (ClientWebProfile does it); the
// QApplication must exist.
enum class BrowserRendering
{
    OpenGL,
    Software,
    AsConfigured
};
BrowserRendering chooseBrowserRendering();

// Whether an OpenGL renderer string (GL_RENDERER) names a software rasteriser.
bool isSoftwareRasterizer(const QString& glRenderer);

// Folder of the client's own browser profile (cookies, storage, HTTP cache) under the per-user
// data folder, without a trailing separator.
QString clientWebProfileFolder();

// The one persistent browser profile of this process, shared by the login panel and the game
// view so that the login's cookies reach the game page. Created on first use (the QApplication
// must exist) and owned by the application object.
QWebEngineProfile* clientWebProfile();
