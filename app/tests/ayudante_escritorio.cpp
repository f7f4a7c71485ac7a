// What the window test needs of the desktop that no Debian tool gives it:
//   vigia [mudo]        a StatusNotifierWatcher on the session bus: prints "item <bus> <path>" for
//                       every tray icon that registers, until killed; "mudo" holds the name but
//                       never answers a registration (a desktop whose tray hangs)
//   cerrar <id-ventana> sends WM_DELETE_WINDOW to the window, as a title bar's close button does
//   puerto              prints a free TCP port of 127.0.0.1
//   entregar <socket>   connects to the single-instance socket, sends a hand-over and waits for
//                       the close; prints the microseconds it took (the benchmark's reference)
//   pintado <puerto>    polls GET /api/info every 2 ms over one kept-alive connection until a
//                       device's websocket shows ("aparatos":1, the fixture page opens it after
//                       its first paint); prints "listo" once it runs, then that moment as
//                       `date +%s%N` does. One process
//                       for the whole wait: a curl per poll would spend the CPU being measured.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <gio/gio.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* XML_VIGIA = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

std::vector<std::string> items;
bool mudo = false;

void metodo(GDBusConnection* con, const gchar* emisor, const gchar*, const gchar*, const gchar* nombre,
            GVariant* parametros, GDBusMethodInvocation* inv, gpointer) {
  if (std::strcmp(nombre, "RegisterStatusNotifierItem") == 0) {
    if (mudo) {
      // Kept unanswered for good: the caller's call only ends by its own timeout.
      g_object_ref(inv);
      std::printf("sin respuesta\n");
      std::fflush(stdout);
      return;
    }
    const gchar* servicio = nullptr;
    g_variant_get(parametros, "(&s)", &servicio);
    // Items register with their object path (the sender is the bus name) or with a bus name.
    std::string bus = emisor, ruta = "/StatusNotifierItem";
    if (servicio && servicio[0] == '/')
      ruta = servicio;
    else if (servicio)
      bus = servicio;
    items.push_back(bus + ruta);
    std::printf("item %s %s\n", bus.c_str(), ruta.c_str());
    std::fflush(stdout);
    g_dbus_connection_emit_signal(con, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                  "StatusNotifierItemRegistered", g_variant_new("(s)", (bus + ruta).c_str()), nullptr);
  }
  g_dbus_method_invocation_return_value(inv, nullptr);
}

GVariant* propiedad(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* nombre, GError**,
                    gpointer) {
  if (std::strcmp(nombre, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (std::strcmp(nombre, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
  for (const auto& i : items) g_variant_builder_add(&b, "s", i.c_str());
  return g_variant_builder_end(&b);
}

int vigia() {
  GError* e = nullptr;
  GDBusConnection* con = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e);
  if (!con) {
    std::fprintf(stderr, "sin bus de sesión: %s\n", e->message);
    return 1;
  }
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(XML_VIGIA, nullptr);
  static const GDBusInterfaceVTable tabla = {metodo, propiedad, nullptr, {}};
  g_dbus_connection_register_object(con, "/StatusNotifierWatcher", info->interfaces[0], &tabla, nullptr, nullptr, &e);
  GVariant* r =
      g_dbus_connection_call_sync(con, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u),
                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &e);
  guint32 respuesta = 0;
  if (r) g_variant_get(r, "(u)", &respuesta);
  if (respuesta != 1) {
    std::fprintf(stderr, "no se pudo tomar org.kde.StatusNotifierWatcher\n");
    return 1;
  }
  std::printf("vigia listo\n");
  std::fflush(stdout);
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
  return 0;
}

int cerrar(const char* id_texto) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  const Window w = std::strtoul(id_texto, nullptr, 0);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &ev);
  XSync(d, False);
  XCloseDisplay(d);
  return 0;
}

int puerto() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t l = sizeof a;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &l) != 0)
    return 1;
  std::printf("%u\n", ntohs(a.sin_port));
  close(s);
  return 0;
}

int entregar(const char* ruta) {
  const auto t0 = std::chrono::steady_clock::now();
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, ruta, sizeof a.sun_path - 1);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 1;
  const char texto[] = R"({"args":["velantro-caja"],"cwd":"/"})";
  if (send(s, texto, sizeof texto - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof texto - 1)) return 1;
  shutdown(s, SHUT_WR);
  char c;
  while (recv(s, &c, 1, 0) > 0) {
  }
  close(s);
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%lld\n", static_cast<long long>(us));
  return 0;
}

// One request on the kept connection `s` (opened again when the hub closed it); the body, none
// when the connection failed.
std::optional<std::string> pedir_info(int& s, unsigned puerto) {
  if (s < 0) {
    s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(puerto));
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(s);
      s = -1;
      return std::nullopt;
    }
  }
  const std::string pedido = "GET /api/info HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(puerto) + "\r\n\r\n";
  std::string r;
  std::size_t fin = std::string::npos, largo = 0;
  bool cerrar = false;
  if (send(s, pedido.data(), pedido.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(pedido.size())) {
    char b[4096];
    for (;;) {
      if (fin == std::string::npos && (fin = r.find("\r\n\r\n")) != std::string::npos) {
        fin += 4;
        std::string cabeza = r.substr(0, fin);
        for (auto& c : cabeza) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto l = cabeza.find("content-length:");
        if (l == std::string::npos) return std::nullopt;
        largo = std::strtoul(cabeza.c_str() + l + 15, nullptr, 10);
        cerrar = cabeza.find("connection: close") != std::string::npos;
      }
      if (fin != std::string::npos && r.size() >= fin + largo) break;
      const ssize_t n = recv(s, b, sizeof b, 0);
      if (n <= 0) break;
      r.append(b, static_cast<std::size_t>(n));
    }
  }
  if (fin == std::string::npos || r.size() < fin + largo || cerrar) {
    close(s);
    s = -1;
  }
  if (fin == std::string::npos || r.size() < fin + largo) return std::nullopt;
  return r.substr(fin, largo);
}

int pintado(const char* puerto_texto) {
  const unsigned puerto = std::strtoul(puerto_texto, nullptr, 10);
  const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  int s = -1;
  std::printf("listo\n");
  std::fflush(stdout);
  while (std::chrono::steady_clock::now() < limite) {
    auto cuerpo = pedir_info(s, puerto);
    if (cuerpo && cuerpo->find("\"aparatos\":1") != std::string::npos) {
      timespec t{};
      clock_gettime(CLOCK_REALTIME, &t);
      std::printf("%lld\n", static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
      close(s);
      return 0;
    }
    usleep(2000);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string orden = argc > 1 ? argv[1] : "";
  if (orden == "vigia") {
    mudo = argc > 2 && std::strcmp(argv[2], "mudo") == 0;
    return vigia();
  }
  if (orden == "cerrar" && argc > 2) return cerrar(argv[2]);
  if (orden == "puerto") return puerto();
  if (orden == "entregar" && argc > 2) return entregar(argv[2]);
  if (orden == "pintado" && argc > 2) return pintado(argv[2]);
  std::fprintf(stderr,
               "uso: ayudante_escritorio vigia [mudo] | cerrar ID | puerto | entregar SOCKET | pintado PUERTO\n");
  return 2;
}
