#include "x11_selection_owner.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace sorto::window {
namespace {

constexpr char THREAD_NAME[] = "sorto-xdnd";    // what tools that list threads show
constexpr std::uint8_t EVENT_TYPE_MASK = 0x7F;  // the high bit marks events sent by clients

struct ConnectionCloser {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

// Who owns `selection` now, asked of the server: the answer also proves it saw our requests.
std::uint32_t owner_of(xcb_connection_t* connection, std::uint32_t selection) {
  xcb_get_selection_owner_reply_t* reply =
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
  const std::uint32_t owner = reply != nullptr ? reply->owner : XCB_NONE;
  std::free(reply);
  return owner;
}

}  // namespace

std::unique_ptr<X11SelectionOwner> X11SelectionOwner::start(Request request) {
  Connection connection(xcb_connect(request.display_name.c_str(), nullptr));
  if (xcb_connection_has_error(connection.get()) != 0) return nullptr;
  xcb_connection_t* c = connection.get();
  const std::uint32_t window = xcb_generate_id(c);
  xcb_create_window(c, 0, window, request.root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  std::vector<std::uint32_t> types;
  for (const Offer& offer : request.offers) types.push_back(offer.type);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, request.type_list, XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(types.size()), types.data());
  xcb_set_selection_owner(c, window, request.selection, request.time);
  // Only once the server has made us the owner may a target be told to ask.
  if (owner_of(c, request.selection) != window) return nullptr;
  const int stop_fd = eventfd(0, EFD_CLOEXEC);
  if (stop_fd < 0) return nullptr;
  return std::unique_ptr<X11SelectionOwner>(
      new X11SelectionOwner(connection.release(), window, stop_fd, std::move(request)));
}

X11SelectionOwner::X11SelectionOwner(xcb_connection_t* connection, std::uint32_t window, int stop_fd,
                                     Request request)
    : connection_(connection), window_(window), stop_fd_(stop_fd), request_(std::move(request)) {
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), THREAD_NAME);
    serve();
  });
}

X11SelectionOwner::~X11SelectionOwner() {
  const std::uint64_t one = 1;
  // Fails only with the counter full, which wakes the thread just the same.
  [[maybe_unused]] const ssize_t written = write(stop_fd_, &one, sizeof one);
  thread_.join();
  close(stop_fd_);
  xcb_disconnect(connection_);  // the window, and our ownership with it, end with the connection
}

// Answers requests until told to stop; it only ever waits in poll(), so a stop wakes it at once.
void X11SelectionOwner::serve() {
  pollfd watched[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {stop_fd_, POLLIN, 0}};
  for (;;) {
    xcb_generic_event_t* event = xcb_poll_for_event(connection_);
    // Sending may have read more events off the socket than poll() would see.
    if (event == nullptr && xcb_flush(connection_) > 0) event = xcb_poll_for_queued_event(connection_);
    if (event != nullptr) {
      const std::uint8_t type = event->response_type & EVENT_TYPE_MASK;
      if (type == XCB_SELECTION_REQUEST) answer(event);
      if (type == XCB_CLIENT_MESSAGE) relay(event);
      std::free(event);  // errors (a requestor gone meanwhile) come here too and are dropped
      continue;
    }
    if (xcb_connection_has_error(connection_) != 0) return;
    watched[0].revents = watched[1].revents = 0;
    if (poll(watched, 2, -1) < 0 && errno != EINTR) return;
    if (watched[1].revents != 0) return;
  }
}

void X11SelectionOwner::answer(const void* event) {
  const auto& request = *static_cast<const xcb_selection_request_event_t*>(event);
  xcb_selection_notify_event_t reply{};
  reply.response_type = XCB_SELECTION_NOTIFY;
  reply.time = request.time;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  // Clients of old name no property: the target's name serves.
  const std::uint32_t property = request.property != XCB_NONE ? request.property : request.target;
  reply.property = XCB_NONE;  // a type we do not offer, or another selection
  if (request.selection == request_.selection) {
    if (request.target == request_.targets) {
      std::vector<std::uint32_t> targets = {request_.targets};
      for (const Offer& offer : request_.offers) targets.push_back(offer.type);
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                          static_cast<std::uint32_t>(targets.size()), targets.data());
      reply.property = property;
    }
    for (const Offer& offer : request_.offers) {
      if (offer.type != request.target) continue;
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, offer.type, 8,
                          static_cast<std::uint32_t>(offer.bytes.size()), offer.bytes.data());
      reply.property = property;
    }
  }
  xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&reply));
}

// The target answers the window its messages name, ours; the main thread listens on another.
void X11SelectionOwner::relay(const void* event) {
  xcb_client_message_event_t message = *static_cast<const xcb_client_message_event_t*>(event);
  message.response_type = XCB_CLIENT_MESSAGE;
  message.window = request_.relay_to;
  xcb_send_event(connection_, 0, request_.relay_to, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&message));
}

}  // namespace sorto::window
