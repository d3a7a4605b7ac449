#pragma once
#include <QUrl>

// Whether url may carry the application's web traffic: an https address, or
// an http address of this computer (a loopback IP address or "localhost"),
// where nothing crosses the network.
bool isHttpsOrLoopback(const QUrl& url);
