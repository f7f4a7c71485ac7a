// The desktop platform as the shell sees it: a window with a web view, a tray icon, dialogs,
// the system's file manager and link handler, the data folder, start at login and the one
// running instance. Plain C++ types only; the Linux half (GTK 3, WebKitGTK, Ayatana
// AppIndicator, GIO) lives in plataforma/linux/.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comun/error.hpp"

namespace velantro::plataforma {

// What the view does with a navigation of its page.
enum class Navegacion { permitir, externa, descartar };

// A call of the page's bridge: its text (JSON) and the address the view shows at that moment.
// `responder` takes the JSON text of the value, or the error text; it may be called later, from
// the main thread.
struct LlamadaPuente {
  std::string mensaje;
  std::string uri_vista;
  std::function<void(Resultado<std::string>)> responder;
};

// A rectangle of the screen, in its pixels.
struct Area {
  int x = 0, y = 0, ancho = 0, alto = 0;
  bool operator==(const Area&) const = default;
};

struct OpcionesVentana {
  std::string titulo;
  int ancho = 0, alto = 0, ancho_minimo = 0, alto_minimo = 0;
  std::optional<Area> lugar;          // where it starts (size and position); none: ancho × alto, centred
  std::filesystem::path datos_vista;  // the web view's persistent storage (localStorage, IndexedDB)
  std::string script_inicial;         // injected into the top frame before the page's own scripts
  std::string nombre_puente;          // the script message handler the script posts to
  std::function<void(LlamadaPuente)> al_llamar;
  std::function<Navegacion(std::string_view uri)> decidir;
};

struct ElementoMenu {
  std::string id;
  std::string texto;
};

struct OpcionesBandeja {
  std::string id;               // the indicator's id
  std::string titulo;           // title and tooltip
  std::filesystem::path icono;  // an image file
  std::vector<ElementoMenu> elementos;
  std::string activar;  // the id that a middle click (the indicator's activation) stands for
  std::function<void(std::string_view id)> al_elegir;
  // The status-notifier watcher must take the icon within `espera`, in one of `intentos` tries.
  std::chrono::milliseconds espera{5000};
  int intentos = 2;
};

class Escritorio {
 public:
  virtual ~Escritorio() = default;
  // The window with its view (hidden until mostrar); the icon is every window's default.
  virtual Hecho crear_ventana(const OpcionesVentana& o, const std::filesystem::path& icono) = 0;
  // The work area of the monitor the window starts on (the screen less panels and docks).
  virtual std::optional<Area> area_de_trabajo() = 0;
  // Done only once the session's status-notifier watcher has registered the icon: without a
  // tray a hidden window cannot come back, nor can the program be ended. Runs the event loop
  // while it waits.
  virtual Hecho crear_bandeja(const OpcionesBandeja& o) = 0;
  virtual void navegar(const std::string& uri) = 0;
  virtual void mostrar() = 0;
  virtual void ocultar() = 0;
  virtual void restaurar() = 0;
  virtual void enfocar() = 0;
  // Runs the script in the page; a failure is ignored.
  virtual void ejecutar_script(const std::string& script) = 0;
  // Queues f on the main (event-loop) thread; callable from any thread.
  virtual void en_hilo_principal(std::function<void()> f) = 0;
  // Runs the event loop until terminar; returns at once when terminar came first.
  virtual void ciclo() = 0;
  virtual void terminar() = 0;
  // `f` runs on the main thread on SIGTERM or SIGINT (a logout, Ctrl-C).
  virtual void al_pedir_fin(std::function<void()> f) = 0;
  // The folder shown selected in the file manager; the system's text on failure.
  virtual Hecho revelar_carpeta(const std::filesystem::path& carpeta) = 0;
  // The folder picker on the main thread; the chosen path, or none when cancelled.
  virtual void elegir_carpeta(std::function<void(std::optional<std::string>)> listo) = 0;
  // The system's default handler of the address (a browser, the mail program).
  virtual void abrir_externo(const std::string& uri) = 0;
};

// Queues f on the main (event-loop) thread from any thread, also before the window exists; it runs
// once the loop runs.
void en_hilo_principal(std::function<void()> f);

// The Linux half; the reason when there is no display to open.
Resultado<std::unique_ptr<Escritorio>> escritorio_linux(int& argc, char**& argv);

}  // namespace velantro::plataforma
