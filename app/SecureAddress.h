#pragma once
#include <QUrl>

// Whether url may carry the application's web traffic: an https address, or
// an http address of this computer (a loopback IP address or "localhost"),
// where nothing crosses the network. Only a plain address qualifies: no user
// name or password, and a host of ASCII letters, digits, dots and hyphens
// (or an IP address) that did not come from a name outside ASCII. An
// address that holds more (a backslash, a character outside ASCII, an
// "@") may be read with another host by the pages than by Qt, so neither
// takes it (the pages' rule is App.RemoteEndpoint.isSecureAddress).
bool isHttpsOrLoopback(const QUrl& url);

// Whether url's host and authority are plain in the sense above.
bool hasPlainAuthority(const QUrl& url);

// Whether host is this computer: a loopback IP address or "localhost" (in
// any case). Not "localhost." with the root's dot: the system's resolver,
// which Qt and curl use, may ask the name servers for that name (Debian's
// does), and their answer can be any address. Nor is it a plain address
// (hasPlainAuthority): no request goes there over plain http.
bool isThisComputer(const QString& host);
