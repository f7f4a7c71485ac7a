// The desktop platform as the shell sees it: a window with a web view, a tray icon, dialogs,
// the system's file manager and link handler, the data folder, start at login and the one
// running instance. Plain C++ types only; the Linux half (GTK 3, WebKitGTK, Ayatana
// AppIndicator, GIO) lives in plataforma/linux/.
#pragma once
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

struct OpcionesVentana {
  std::string titulo;
  int ancho = 0, alto = 0, ancho_minimo = 0, alto_minimo = 0;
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
};

class Escritorio {
 public:
  virtual ~Escritorio() = default;
  // The window with its view (hidden until mostrar); the icon is every window's default.
  virtual Hecho crear_ventana(const OpcionesVentana& o, const std::filesystem::path& icono) = 0;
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
  // Runs the event loop until terminar.
  virtual void ciclo() = 0;
  virtual void terminar() = 0;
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
