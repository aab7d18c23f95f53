// Desktop notifications over D-Bus: the arguments the interface sends, and a
// notification delivered to a stand-in notification daemon on a private
// session bus (skipped where dbus-daemon is not installed).
#include "shell/desktop_notifications.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/notification_service_xml.hpp"

namespace morva::shell {
namespace {

using Json = nlohmann::json;

// Fields may sit under "options" or at the top level. A missing or null title falls back to the
// name passed in, here "Morva", and a missing or null body becomes empty. A value of another type,
// such as options 3 or title 12, refuses the whole call.
TEST(DesktopNotification, ReadsTitleAndBodyFromTheOptions) {
  struct Case {
    Json args;
    std::optional<std::pair<std::string, std::string>> want;  // none: refused
  };
  const std::vector<Case> cases = {
      {Json{{"options", {{"title", "Fatura vence hoje"}, {"body", "Visa: R$ 120,00"}}}},
       std::pair{"Fatura vence hoje", "Visa: R$ 120,00"}},
      {Json{{"title", "Despesa futura"}}, std::pair{"Despesa futura", ""}},
      {Json{{"options", {{"body", "sem título"}}}}, std::pair{"Morva", "sem título"}},
      {Json{{"options", {{"title", nullptr}, {"body", nullptr}}}}, std::pair{"Morva", ""}},
      {Json{{"options", 3}}, std::nullopt},
      {Json{{"options", {{"title", 12}}}}, std::nullopt},
      {Json{{"options", {{"title", "x"}, {"body", Json::array()}}}}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto n = read_desktop_notification(c.args, "Morva");
    // A refused read holds no value, so the loop moves on before title and body are dereferenced.
    if (!c.want) {
      EXPECT_FALSE(n) << c.args.dump();
      continue;
    }
    ASSERT_TRUE(n) << c.args.dump() << ": " << n.error().text;
    EXPECT_EQ(n->title, c.want->first);
    EXPECT_EQ(n->body, c.want->second);
  }
}

// A private message bus for the test, ended with it.
class PrivateBus {
 public:
  // Runs dbus-daemon in a child process and blocks until it has printed its address on a pipe.
  // Gives false when the pipe cannot be made or closes before a full line arrives, for instance
  // because the program could not be started.
  bool start() {
    int out[2];
    if (pipe(out) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      // Its warnings (no raised file limit in a container) are not the test's.
      if (int null = open("/dev/null", O_WRONLY); null >= 0) dup2(null, STDERR_FILENO);
      close(out[0]);
      // --nofork keeps the daemon in this very process, so pid_ is the daemon's own id and the
      // destructor's signal reaches it.
      execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr);
      // Reached when execlp fails. _exit skips the exit handlers and the stdio buffers copied from
      // the parent, which would otherwise be flushed twice.
      _exit(127);
    }
    // While the parent held the write end, read would never report end of file, and a child that
    // died without printing would hang the loop below.
    close(out[1]);
    char buf[512];
    std::string line;
    ssize_t n;
    // The address may arrive in pieces, so reading goes on until a newline, end of file or an
    // error.
    while (line.find('\n') == std::string::npos && (n = read(out[0], buf, sizeof buf)) > 0)
      line.append(buf, static_cast<size_t>(n));
    close(out[0]);
    if (line.find('\n') == std::string::npos) return false;
    address_ = line.substr(0, line.find('\n'));
    return true;
  }
  // Opens a new connection at each call, which the caller must unref. Needs a successful start();
  // on failure it records a test failure and returns null.
  GDBusConnection* connect() const {
    GError* error = nullptr;
    GDBusConnection* c = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (error) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
    }
    return c;
  }
  ~PrivateBus() {
    // pid_ is still -1 if nothing was started, and kill(-1) would signal every process the user
    // may signal. waitpid then reaps the child.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

bool dbus_daemon_installed() {
  return std::system("command -v dbus-daemon >/dev/null 2>&1") == 0;
}

// What the stand-in daemon was asked to show.
struct Shown {
  std::string app_name, summary, body;
  int32_t timeout = 0;
};

// Makes the callback-style send blocking: the callback fills answer while the loop runs the
// default main context. An error from the send and a timeout both come back as a failed Result.
Result<void> send_and_wait(GDBusConnection* bus, const DesktopNotification& n) {
  std::optional<Result<void>> answer;
  send_desktop_notification(bus, "Morva", n, [&](Result<void> r) { answer = std::move(r); });
  const gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!answer && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, TRUE);
  if (!answer) return fail("no answer");
  return *answer;
}

TEST(DesktopNotification, ReachesTheNotificationServiceOnTheBus) {
  if (!dbus_daemon_installed()) GTEST_SKIP() << "dbus-daemon is not installed";
  PrivateBus bus;
  ASSERT_TRUE(bus.start());
  GDBusConnection* daemon = bus.connect();
  GDBusConnection* app = bus.connect();
  ASSERT_TRUE(daemon && app);

  // Before any daemon owns the name the call fails, and says so.
  auto nobody = send_and_wait(app, {"Despesa vence hoje", "Aluguel: R$ 1500,00"});
  ASSERT_FALSE(nobody);
  EXPECT_NE(nobody.error().text.find("org.freedesktop.Notifications"), std::string::npos)
      << nobody.error().text;

  // Handed to the registered object as its user data, so it must outlive the registration.
  std::vector<Shown> shown;
  GDBusNodeInfo* node =
      g_dbus_node_info_new_for_xml(morva::testing::kNotificationServiceXml, nullptr);
  GDBusInterfaceVTable vtable{};
  vtable.method_call = [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* params, GDBusMethodInvocation* inv, gpointer data) {
    const gchar *app_name, *icon, *summary, *body;
    guint32 replaces;
    GVariantIter *actions, *hints;
    gint32 timeout;
    // The & forms borrow strings from params without copying, so Shown makes its own copies before
    // the handler returns. The two iterators are allocated and must be freed.
    g_variant_get(params, "(&su&s&s&sasa{sv}i)", &app_name, &replaces, &icon, &summary, &body,
                  &actions, &hints, &timeout);
    static_cast<std::vector<Shown>*>(data)->push_back({app_name, summary, body, timeout});
    g_variant_iter_free(actions);
    g_variant_iter_free(hints);
    // This answers the waiting caller and uses up the invocation. The "(u)" tuple has to match the
    // single out argument in the XML.
    g_dbus_method_invocation_return_value(inv, g_variant_new("(u)", 7u));
  };
  // The object is registered before the name is claimed, so a call sent to the name finds
  // something at its path.
  guint reg =
      g_dbus_connection_register_object(daemon, "/org/freedesktop/Notifications",
                                        node->interfaces[0], &vtable, &shown, nullptr, nullptr);
  ASSERT_GT(reg, 0u);
  GVariant* owned = g_dbus_connection_call_sync(
      daemon, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 0u),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  ASSERT_NE(owned, nullptr);
  g_variant_unref(owned);

  auto sent = send_and_wait(app, {"Fatura vence hoje", "Visa <final 4321> & cia: R$ 120,00"});
  ASSERT_TRUE(sent) << sent.error().text;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].app_name, "Morva");
  EXPECT_EQ(shown[0].summary, "Fatura vence hoje");
  // Bodies may be read as markup: the reminder's own characters stay text.
  EXPECT_EQ(shown[0].body, "Visa &lt;final 4321&gt; &amp; cia: R$ 120,00");
  // In the notification protocol -1 leaves the display time to the service.
  EXPECT_EQ(shown[0].timeout, -1);

  // Unregistering comes first, while shown and the daemon connection still exist; the bus itself
  // ends last, when its destructor runs.
  g_dbus_connection_unregister_object(daemon, reg);
  g_dbus_node_info_unref(node);
  g_object_unref(app);
  g_object_unref(daemon);
}

}  // namespace
}  // namespace morva::shell
