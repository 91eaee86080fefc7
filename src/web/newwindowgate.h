#pragma once

class QWebEngineNewWindowRequest;
class QWebEnginePage;

// What the browser hosts do with a page's wish for a new window: nothing opens inside the client,
// and the address goes on to the user's browser only when the player's own gesture (a click, a
// key) asked for the window. A page's script could otherwise ask for windows without end: each
// would start the desktop's URL opener, and each window the engine made only for the host to drop
// it would hold up the page's renderer for about half a second.

// Has the engine refuse the windows that `page`'s scripts ask for without a gesture, before it
// makes anything (one gesture lets one window through).
void refuseScriptWindows(QWebEnginePage* page);

// Whether a request that reached the host goes on to the user's browser: only when a gesture
// asked for it. A request that is dropped is said on the debug sink. Either way the request is
// never adopted, so nothing opens inside.
bool passesNewWindowGate(const QWebEngineNewWindowRequest& request);
