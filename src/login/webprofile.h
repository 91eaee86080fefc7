#pragma once

#include <QString>

class QWebEngineProfile;

// Process set-up the browser engine needs before the QApplication exists: the shared GL context,
// and the sandbox rule. The engine cannot sandbox its renderers for root, so running as root the
// sandbox is turned off and standard error says so once; for every other user it stays on.
void PrepareBrowserEngine();

// Folder of the client's own browser profile (cookies, storage, HTTP cache) under the per-user
// data folder, without a trailing separator.
QString ClientWebProfileFolder();

// The one persistent browser profile of this process, shared by the login panel and the game
// view so that the login's cookies reach the game page. Created on first use (the QApplication
// must exist) and owned by the application object.
QWebEngineProfile* ClientWebProfile();
