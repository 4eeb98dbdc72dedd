#pragma once
// An icon whose picture is made when it is first drawn, not when it is handed out: a
// window lays out its rows and buttons by icon size alone, so reading the icon theme
// and its image files waits for the first paint, as Qt's own theme icons do for
// their files.

#include <functional>

#include <QIcon>
#include <QSize>

// make() gives the real icon; it runs at most once per icon and its copies, on the
// first question that needs the picture. size, when valid, is the size of every
// picture the real icon has: asked for its size, the icon then answers without making
// it. The icon counts as not null, so make() must give one (a fallback at least).
QIcon DeferredIcon(std::function<QIcon()> make, QSize size = QSize());
