#include "TraySelection.h"

#include <cstdlib>
#include <optional>
#include <xcb/xcb.h>

namespace {

// A selection whose name the server has never heard of has never had an
// owner: the atom is looked up (XCB_ATOM_NONE where there is none), not
// made. Nothing where the server did not answer.
std::optional<xcb_atom_t> selectionAtom(xcb_connection_t* connection, int screen)
{
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
    const std::optional<xcb_atom_t> atom = reply ? std::optional<xcb_atom_t>(reply->atom) : std::nullopt;
    std::free(reply);
    return atom;
}

TraySelection::Owner ownerOn(xcb_connection_t* connection, int screen)
{
    const std::optional<xcb_atom_t> found = selectionAtom(connection, screen);
    if (!found)
        return TraySelection::Owner::Unknown;
    const xcb_atom_t selection = *found;
    if (selection == XCB_ATOM_NONE)
        return TraySelection::Owner::None;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const TraySelection::Owner owner = !reply ? TraySelection::Owner::Unknown
        : reply->owner == XCB_WINDOW_NONE     ? TraySelection::Owner::None
                                              : TraySelection::Owner::Some;
    std::free(reply);
    return owner;
}

}  // namespace

TraySelection::Owner TraySelection::owner(const QByteArray& display)
{
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screen);
    const Owner found = xcb_connection_has_error(connection) ? Owner::Unknown : ownerOn(connection, screen);
    xcb_disconnect(connection);
    return found;
}
