/*
 * Connects to the X server through xcb and answers questions about the default screen and its
 * windows. The constructor does the one-time work: it connects, finds the screen and interns the
 * atoms that the property queries need. A window list starts from the window manager's stacking
 * order, or else from the root's children, and filters each id before asking for its type and
 * name. The queries only read members set during construction, so no call depends on an earlier
 * one.
 */
#include "QuorvinARecord/screen/X11Display.h"

#include <QtGlobal>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace arecord {

namespace {

// The caller owns an xcb reply and must release it with free(). A null reply, from a failed
// request, gives an empty pointer and frees nothing.
template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <class T> Reply<T> reply(T* r)
{
    return Reply<T>(r, &std::free);
}

} // namespace

QString x11CaptureUnavailableReason()
{
    const QByteArray session = qgetenv("XDG_SESSION_TYPE").toLower();
    // Tested before DISPLAY, because XWayland sets that too and the later checks would then pass
    // in a Wayland session.
    if (!qgetenv("WAYLAND_DISPLAY").isEmpty() || session == "wayland") {
        return QString::fromLatin1(kNeedsX11Session) + QStringLiteral(" (this is a Wayland session)");
    }
    if (qgetenv("DISPLAY").isEmpty()) {
        return QString::fromLatin1(kNeedsX11Session) + QStringLiteral(" (DISPLAY is not set)");
    }
    if (!X11Display().isValid()) {
        return QString::fromLatin1(kNeedsX11Session) + QStringLiteral(" (cannot connect to the X display)");
    }
    return {};
}

QRectF flipRect(const QRectF& rect, double height)
{
    // With height 1080, a rectangle at y 100 that is 200 high moves to y 780; flipping that gives
    // 1080 - 980 = 100 again.
    return QRectF(rect.x(), height - (rect.y() + rect.height()), rect.width(), rect.height());
}

X11Display::X11Display()
{
    if (qgetenv("DISPLAY").isEmpty()) {
        return;
    }
    int screenNumber = 0;
    xcb_connection_t* conn = xcb_connect(nullptr, &screenNumber);
    // xcb_connect reports failure through an error connection rather than null, and that object
    // still has to be disconnected.
    if (!conn || xcb_connection_has_error(conn)) {
        if (conn) {
            xcb_disconnect(conn);
        }
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < screenNumber && it.rem; ++i) {
        xcb_screen_next(&it);
    }
    if (!it.rem) {
        xcb_disconnect(conn);
        return;
    }
    // Has to be set before the atom() calls below, which send their requests through conn_.
    conn_ = conn;
    root_ = it.data->root;
    screenSize_ = QSize(it.data->width_in_pixels, it.data->height_in_pixels);
    clientListStacking_ = atom("_NET_CLIENT_LIST_STACKING");
    windowType_ = atom("_NET_WM_WINDOW_TYPE");
    windowTypeNormal_ = atom("_NET_WM_WINDOW_TYPE_NORMAL");
    for (const char* type : {"DESKTOP", "DOCK", "TOOLBAR", "MENU", "UTILITY", "SPLASH", "DIALOG",
             "DROPDOWN_MENU", "POPUP_MENU", "TOOLTIP", "NOTIFICATION", "COMBO", "DND", "NORMAL"}) {
        windowTypes_.push_back(atom(("_NET_WM_WINDOW_TYPE_" + std::string(type)).c_str()));
    }
    netWmName_ = atom("_NET_WM_NAME");
    utf8String_ = atom("UTF8_STRING");
}

X11Display::~X11Display()
{
    if (conn_) {
        xcb_disconnect(conn_);
    }
}

QSize X11Display::screenSize() const
{
    return screenSize_;
}

// Waits for one round trip per name. The 0 argument makes the server create an unknown atom, so
// XCB_ATOM_NONE means that the request itself failed.
uint32_t X11Display::atom(const char* name) const
{
    const auto r = reply(
        xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, uint16_t(strlen(name)), name), nullptr));
    return r ? r->atom : uint32_t(XCB_ATOM_NONE);
}

bool X11Display::isNormalWindow(uint32_t window) const
{
    const auto r = reply(xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 0, window, windowType_, XCB_ATOM_ATOM, 0, 32), nullptr));
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) <= 0) {
        return true;
    }
    const auto* types = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    const int count = xcb_get_property_value_length(r.get()) / 4;
    // Types come in order of preference, vendor ones (a frameless Qt window names
    // _KDE_NET_WM_WINDOW_TYPE_OVERRIDE first) among them: the first standard one counts.
    for (int i = 0; i < count; ++i) {
        // {DIALOG, NORMAL} gives false, since the first standard type decides; a list with no
        // standard type leaves the loop and counts as normal.
        if (std::find(windowTypes_.begin(), windowTypes_.end(), types[i]) != windowTypes_.end()) {
            return types[i] == windowTypeNormal_;
        }
    }
    return true;
}

QString X11Display::windowName(uint32_t window) const
{
    // WM_NAME is the fallback when _NET_WM_NAME is missing or empty. The length of 256 counts
    // 4-byte units, so a title is cut at 1024 bytes.
    for (const auto& [property, type] : {std::pair<uint32_t, uint32_t> {netWmName_, utf8String_},
             {uint32_t(XCB_ATOM_WM_NAME), uint32_t(XCB_ATOM_STRING)}}) {
        if (property == XCB_ATOM_NONE) {
            continue;
        }
        const auto r = reply(xcb_get_property_reply(
            conn_, xcb_get_property(conn_, 0, window, property, type, 0, 256), nullptr));
        if (r && xcb_get_property_value_length(r.get()) > 0) {
            return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(r.get())),
                xcb_get_property_value_length(r.get()));
        }
    }
    return {};
}

QRect X11Display::windowBounds(uint32_t window) const
{
    if (!conn_ || window == 0) {
        return {};
    }
    // All three requests go out before the first reply is awaited, which costs about one round
    // trip instead of three.
    const xcb_get_window_attributes_cookie_t attrCookie = xcb_get_window_attributes(conn_, window);
    const xcb_get_geometry_cookie_t geoCookie = xcb_get_geometry(conn_, window);
    // xcb_get_geometry gives a position relative to the parent, often a window manager's frame;
    // translating the window's own (0, 0) to the root gives the place on the screen.
    const xcb_translate_coordinates_cookie_t posCookie
        = xcb_translate_coordinates(conn_, window, root_, 0, 0);
    const auto attr = reply(xcb_get_window_attributes_reply(conn_, attrCookie, nullptr));
    const auto geo = reply(xcb_get_geometry_reply(conn_, geoCookie, nullptr));
    const auto pos = reply(xcb_translate_coordinates_reply(conn_, posCookie, nullptr));
    if (!attr || !geo || !pos || attr->map_state != XCB_MAP_STATE_VIEWABLE) {
        return {};
    }
    return QRect(pos->dst_x, pos->dst_y, geo->width, geo->height);
}

QList<X11WindowInfo> X11Display::windowList() const
{
    QList<X11WindowInfo> list;
    if (!conn_) {
        return list;
    }
    std::vector<uint32_t> stack; // bottom to top
    bool managed = false;
    if (clientListStacking_ != XCB_ATOM_NONE) {
        const auto r = reply(xcb_get_property_reply(conn_,
            xcb_get_property(conn_, 0, root_, clientListStacking_, XCB_ATOM_WINDOW, 0, 65536), nullptr));
        if (r && r->format == 32 && r->type == XCB_ATOM_WINDOW) {
            const auto* ids = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
            stack.assign(ids, ids + xcb_get_property_value_length(r.get()) / 4);
            // Set even when the list is empty: the window manager then says there are no windows,
            // and the tree is not searched.
            managed = true;
        }
    }
    if (!managed) {
        // Children also come bottom to top, so the reversed loop below serves both sources.
        const auto tree = reply(xcb_query_tree_reply(conn_, xcb_query_tree(conn_, root_), nullptr));
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            stack.assign(children, children + xcb_query_tree_children_length(tree.get()));
        }
    }
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        const auto attr
            = reply(xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, *it), nullptr));
        // Input-only windows have no pixels to show. Override-redirect windows, such as menus and
        // tooltips, are dropped only from the raw tree, where no window manager has chosen the
        // entries.
        if (!attr || attr->map_state != XCB_MAP_STATE_VIEWABLE || attr->_class == XCB_WINDOW_CLASS_INPUT_ONLY
            || (!managed && attr->override_redirect)) {
            continue;
        }
        const QRect bounds = windowBounds(*it);
        // A window can close or be unmapped after the attribute query; its bounds are then empty
        // and it is skipped.
        if (bounds.isEmpty()) {
            continue;
        }
        list.append(X11WindowInfo {*it, bounds, isNormalWindow(*it), windowName(*it)});
    }
    return list;
}

QList<X11WindowInfo> X11Display::normalWindowList() const
{
    QList<X11WindowInfo> list = windowList();
    list.removeIf([](const X11WindowInfo& w) { return !w.normal; });
    return list;
}

} // namespace arecord
