// The Linux half of the desktop: GTK 3 window, WebKitGTK view, Ayatana tray indicator, GIO.
#include <gio/gio.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <spdlog/spdlog.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <utility>

#include "plataforma/plataforma.hpp"
#include "plataforma/sistema.hpp"

namespace velantro::plataforma {
namespace {

// Takes ownership of the heap-allocated function and frees it on return, so it must not run twice;
// G_SOURCE_REMOVE ensures that.
gboolean correr_una_vez(gpointer datos) {
  std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(datos));
  (*f)();
  return G_SOURCE_REMOVE;
}

// Consumes the error: the message is copied before the GError is freed, and the caller must not
// touch it afterwards. Null is accepted.
std::string texto_error(GError* e) {
  std::string t = e && e->message ? e->message : "error desconocido";
  if (e) g_error_free(e);
  return t;
}

// Holds the window, its web view and the tray icon. GTK, WebKit and signal callbacks receive a raw
// pointer to this object and read their options from its fields, so it must outlive the main loop.
// The widgets belong to the main thread; other threads come in through en_hilo_principal. Until
// crear_ventana has made the window and view, the methods that act on them do nothing.
class EscritorioGtk final : public Escritorio {
 public:
  Hecho crear_ventana(const OpcionesVentana& o, const std::filesystem::path& icono) override {
    // A copy, because al_mensaje and al_decidir use its callbacks long after the caller's
    // structure may be gone.
    opciones_ = o;
    GError* e = nullptr;
    GdkPixbuf* imagen = gdk_pixbuf_new_from_file(icono.c_str(), &e);
    if (!imagen) return fallo("no se pudo cargar el icono: " + texto_error(e));
    GList* lista = g_list_append(nullptr, imagen);
    gtk_window_set_default_icon_list(lista);
    // Frees the list nodes alone; the image has its own reference to drop, and GTK keeps the one
    // it took.
    g_list_free(lista);
    g_object_unref(imagen);

    ventana_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(ventana_, o.titulo.c_str());
    gtk_window_set_default_size(ventana_, o.ancho, o.alto);
    GdkGeometry g{};
    g.min_width = o.ancho_minimo;
    g.min_height = o.alto_minimo;
    gtk_window_set_geometry_hints(ventana_, nullptr, &g, GDK_HINT_MIN_SIZE);
    if (o.lugar) {
      // A known place overrides the default size set above; without one the window keeps that size
      // and is centred.
      gtk_window_set_default_size(ventana_, o.lugar->ancho, o.lugar->alto);
      gtk_window_move(ventana_, o.lugar->x, o.lugar->y);
    } else {
      gtk_window_set_position(ventana_, GTK_WIN_POS_CENTER);
    }
    // Closing only hides: the hub serves the other devices from this process.
    g_signal_connect(ventana_, "delete-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer) -> gboolean {
                       gtk_widget_hide(w);
                       // TRUE stops GTK's default handler, which would destroy the window and
                       // leave ventana_ and vista_ pointing at freed widgets.
                       return TRUE;
                     }),
                     nullptr);

    // Persistent storage of its own, so the page's localStorage and IndexedDB outlive a restart.
    const std::string datos = o.datos_vista.string();
    const std::string cache = (o.datos_vista / "cache").string();
    WebKitWebsiteDataManager* almacen = webkit_website_data_manager_new("base-data-directory", datos.c_str(),
                                                                        "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* contexto = webkit_web_context_new_with_website_data_manager(almacen);
    // The context holds its own reference to the data manager, as the view later does to the
    // context.
    g_object_unref(almacen);
    contenido_ = webkit_user_content_manager_new();
    // Runs before the page's own scripts, so they can find the bridge from their first line. The
    // null lists apply it to any address, which is why the receiver of a call must check where it
    // came from.
    WebKitUserScript* script = webkit_user_script_new(o.script_inicial.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(contenido_, script);
    webkit_user_script_unref(script);
    // The part after "::" limits the signal to this handler's messages. It is connected before the
    // handler is registered, so that no message arrives without a receiver.
    const std::string senal = "script-message-with-reply-received::" + o.nombre_puente;
    g_signal_connect(contenido_, senal.c_str(), G_CALLBACK(&EscritorioGtk::al_mensaje), this);
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(contenido_, o.nombre_puente.c_str(),
                                                                                nullptr))
      return fallo("no se pudo registrar el puente de la página");

    // Context and content manager can be set only while the view is being constructed, hence
    // g_object_new with properties.
    vista_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexto, "user-content-manager", contenido_, nullptr));
    g_object_unref(contexto);
    WebKitSettings* ajustes = webkit_web_view_get_settings(vista_);
    webkit_settings_set_javascript_can_open_windows_automatically(ajustes, FALSE);
    if (!hay_gpu())
      webkit_settings_set_hardware_acceleration_policy(ajustes, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(vista_, "decide-policy", G_CALLBACK(&EscritorioGtk::al_decidir), this);
    // A new window never opens here: its address goes through the same decision.
    g_signal_connect(vista_, "create", G_CALLBACK(&EscritorioGtk::al_crear), this);
    gtk_container_add(GTK_CONTAINER(ventana_), GTK_WIDGET(vista_));
    // Shows the view inside a window that is still hidden; the window itself appears with mostrar.
    gtk_widget_show(GTK_WIDGET(vista_));
    return {};
  }

  // Some displays, Wayland ones among them, may report no primary monitor, so the first one stands
  // in. The work area leaves out panels: a 1920x1080 screen with a 30-pixel top bar can give y 30
  // and height 1050. An empty area counts as unknown.
  std::optional<Area> area_de_trabajo() override {
    GdkDisplay* d = gdk_display_get_default();
    if (!d) return std::nullopt;
    GdkMonitor* m = gdk_display_get_primary_monitor(d);
    if (!m && gdk_display_get_n_monitors(d) > 0) m = gdk_display_get_monitor(d, 0);
    if (!m) return std::nullopt;
    GdkRectangle r{};
    gdk_monitor_get_workarea(m, &r);
    if (r.width <= 0 || r.height <= 0) return std::nullopt;
    return Area{r.x, r.y, r.width, r.height};
  }

  Hecho crear_bandeja(const OpcionesBandeja& o) override {
    // Kept because each attempt builds the icon from it and the menu items call its al_elegir
    // later.
    bandeja_ = o;
    // The indicator asks for the session bus and watches for the watcher's name at once; when
    // the name's answer comes first it builds its watcher proxy on a connection it does not
    // have yet and never registers. With the bus already connected here, its own request is
    // answered from the main loop's next turn, before any round trip to the bus can be.
    if (!bus_) {
      GError* e = nullptr;
      bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e);
      if (!bus_) return fallo("no se pudo crear el icono de la bandeja (sin bus de la sesión: " + texto_error(e) + ")");
    }
    // Registration can still be lost or slow: wait for the watcher, and make the icon again once.
    for (int intento = 0; intento < std::max(1, o.intentos); ++intento) {
      // A failure to build the icon is final; the loop repeats only for a registration that did
      // not arrive.
      if (auto r = armar_indicador(); !r) return r;
      if (esperar_registro(o.espera)) return {};
      spdlog::warn("la bandeja no se registró en {} ms (intento {})", o.espera.count(), intento + 1);
      // Something (a pending registration among others) keeps the old icon alive: disposed now,
      // it leaves the bus path free for the new one and cannot answer for it.
      g_signal_handlers_disconnect_by_data(indicador_, this);
      // The handlers are disconnected first, so nothing emitted during disposal can change
      // registrada_ for the next icon.
      g_object_run_dispose(G_OBJECT(indicador_));
      g_object_unref(indicador_);
      indicador_ = nullptr;
    }
    std::string t = "no se pudo crear el icono de la bandeja";
    if (!hay_vigia())
      t += " (no hay en el bus de la sesión un vigía de la bandeja, org.kde.StatusNotifierWatcher: en GNOME, la "
           "extensión AppIndicator)";
    return fallo(std::move(t));
  }

  void navegar(const std::string& uri) override {
    if (vista_) webkit_web_view_load_uri(vista_, uri.c_str());
  }
  void mostrar() override {
    if (ventana_) gtk_widget_show(GTK_WIDGET(ventana_));
  }
  void ocultar() override {
    if (ventana_) gtk_widget_hide(GTK_WIDGET(ventana_));
  }
  void restaurar() override {
    if (ventana_) gtk_window_deiconify(ventana_);
  }
  void enfocar() override {
    if (ventana_) gtk_window_present(ventana_);
  }
  // Fire and forget: with no callback, the script's result and any exception it throws are
  // dropped.
  void ejecutar_script(const std::string& script) override {
    if (vista_)
      webkit_web_view_evaluate_javascript(vista_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
  }
  void en_hilo_principal(std::function<void()> f) override { plataforma::en_hilo_principal(std::move(f)); }
  void ciclo() override {
    // terminar may have been called before the loop began; starting it then would miss the
    // request.
    if (!salir_) gtk_main();
  }
  void terminar() override {
    salir_ = true;
    // The level counts gtk_main alone. A SIGTERM that arrives while esperar_registro runs its own
    // loop finds level 0, so only salir_ is set and ciclo later returns at once.
    if (gtk_main_level() > 0) gtk_main_quit();
  }
  // GLib delivers these signals from the main loop and not inside a signal handler, so the
  // function may do ordinary work, but it waits until a loop runs. G_SOURCE_CONTINUE keeps the
  // source for a second signal.
  void al_pedir_fin(std::function<void()> f) override {
    fin_ = std::move(f);
    for (int senal : {SIGTERM, SIGINT})
      g_unix_signal_add(
          senal,
          +[](gpointer yo) -> gboolean {
            auto* e = static_cast<EscritorioGtk*>(yo);
            if (e->fin_) e->fin_();
            return G_SOURCE_CONTINUE;
          },
          this);
  }

  Hecho revelar_carpeta(const std::filesystem::path& carpeta) override {
    GFile* f = g_file_new_for_path(carpeta.c_str());
    char* uri = g_file_get_uri(f);
    g_object_unref(f);
    std::string u = uri;
    g_free(uri);
    // The file manager's own interface selects the folder in its parent; without one, the
    // folder's default handler opens it.
    GError* e = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e);
    if (bus) {
      const char* uris[] = {u.c_str(), nullptr};
      // Blocks the calling thread for up to 5 seconds. "^as" takes the null-terminated array and
      // the last "s" is an empty startup id. Errors are not collected, since a missing reply
      // simply leads to the fallback below.
      GVariant* r = g_dbus_connection_call_sync(
          bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
          "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      g_object_unref(bus);
      if (r) {
        g_variant_unref(r);
        return {};
      }
    } else {
      // GLib expects an empty error variable, and e is used again below.
      g_clear_error(&e);
    }
    if (!g_app_info_launch_default_for_uri(u.c_str(), nullptr, &e)) return fallo(texto_error(e));
    return {};
  }

  // Returns at once; the answer comes from the main loop. The callback goes on the heap because a
  // plain C handler cannot capture, and the response handler takes ownership of it.
  void elegir_carpeta(std::function<void(std::optional<std::string>)> listo) override {
    GtkFileChooserNative* d = gtk_file_chooser_native_new("Elegir carpeta", ventana_,
                                                          GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "Elegir", "Cancelar");
    auto* f = new std::function<void(std::optional<std::string>)>(std::move(listo));
    g_signal_connect(d, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint r, gpointer datos) {
                       std::unique_ptr<std::function<void(std::optional<std::string>)>> f(
                           static_cast<std::function<void(std::optional<std::string>)>*>(datos));
                       // Stays empty when the user cancels or when the selection has no local
                       // path.
                       std::optional<std::string> ruta;
                       if (r == GTK_RESPONSE_ACCEPT) {
                         char* c = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
                         if (c) ruta = std::string(c);
                         g_free(c);
                       }
                       // The dialog is released before the callback runs, so the callback's work
                       // does not depend on it.
                       g_object_unref(d);
                       (*f)(std::move(ruta));
                     }),
                     f);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(d));
  }

  void abrir_externo(const std::string& uri) override {
    GError* e = nullptr;
    // A failure is dropped: al_decidir, which calls this, has already answered WebKit and has no
    // one to tell.
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &e)) g_clear_error(&e);
  }

 private:
  // Builds one icon and its menu from bandeja_. The order matters: the connection handler comes
  // first, then the menu, then the active status, so that a registration cannot finish unheard.
  Hecho armar_indicador() {
    const auto& o = bandeja_;
    // The indicator looks icons up by name in a folder: "iconos/velantro.svg" gives folder
    // "iconos" and name "velantro".
    const std::string carpeta = o.icono.parent_path().string();
    const std::string nombre = o.icono.stem().string();
    indicador_ = app_indicator_new_with_path(o.id.c_str(), nombre.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                             carpeta.c_str());
    if (!indicador_) return fallo("no se pudo crear el icono de la bandeja");
    app_indicator_set_title(indicador_, o.titulo.c_str());
    GtkWidget* menu = gtk_menu_new();
    if (!menu) return fallo("no se pudo crear el menú de la bandeja");
    for (const auto& el : o.elementos) {
      GtkWidget* item = gtk_menu_item_new_with_label(el.texto.c_str());
      if (!item) return fallo("no se pudo crear el elemento " + el.id);
      // Each item carries its own copy of the id, freed with the item, so a single handler serves
      // the whole menu.
      g_object_set_data_full(G_OBJECT(item), "velantro-id", g_strdup(el.id.c_str()), g_free);
      g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* i, gpointer yo) {
                         auto* e = static_cast<EscritorioGtk*>(yo);
                         const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(i), "velantro-id"));
                         if (e->bandeja_.al_elegir && id) e->bandeja_.al_elegir(id);
                       }),
                       this);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
      gtk_widget_show(item);
      // A middle click on the icon activates this item, which must already be part of the menu.
      if (el.id == o.activar) app_indicator_set_secondary_activate_target(indicador_, item);
    }
    // Emitted with TRUE only once the watcher has answered RegisterStatusNotifierItem (the
    // "connected" property only says that a watcher exists).
    registrada_ = false;
    g_signal_connect(indicador_, "connection-changed", G_CALLBACK(+[](AppIndicator*, gboolean ya, gpointer yo) {
                       auto* e = static_cast<EscritorioGtk*>(yo);
                       e->registrada_ = ya;
                       // bucle_ is set only during esperar_registro; at other times the new state
                       // is just recorded.
                       if (ya && e->bucle_) g_main_loop_quit(e->bucle_);
                     }),
                     this);
    app_indicator_set_menu(indicador_, GTK_MENU(menu));
    // A new indicator starts passive, which keeps it hidden.
    app_indicator_set_status(indicador_, APP_INDICATOR_STATUS_ACTIVE);
    return {};
  }

  // Runs the loop until the watcher has answered the icon's registration or the time is up.
  bool esperar_registro(std::chrono::milliseconds espera) {
    if (registrada_) return true;
    // Runs on the default context, so window events, signals and queued functions are still served
    // during the wait.
    bucle_ = g_main_loop_new(nullptr, FALSE);
    const guint plazo = g_timeout_add(
        static_cast<guint>(espera.count()),
        +[](gpointer b) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(b));
          return G_SOURCE_REMOVE;
        },
        bucle_);
    g_main_loop_run(bucle_);
    // After a timeout the source has already removed itself, so it is removed here only when the
    // registration came first.
    if (registrada_) g_source_remove(plazo);
    g_main_loop_unref(bucle_);
    // connection-changed can fire again later, for instance when the watcher restarts, and must
    // not quit a freed loop.
    bucle_ = nullptr;
    return registrada_;
  }

  // Asks the bus whether the watcher's name has an owner, to choose the error text. A failed or
  // late reply counts as no.
  static bool hay_vigia() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    GVariant* r =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                                    G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    g_object_unref(bus);
    if (!r) return false;
    gboolean tiene = FALSE;
    g_variant_get(r, "(b)", &tiene);
    g_variant_unref(r);
    return tiene;
  }

  // Turns a page message into a LlamadaPuente. A value that is not a string leaves the message
  // empty; script_puente always sends JSON text.
  static gboolean al_mensaje(WebKitUserContentManager*, JSCValue* valor, WebKitScriptMessageReply* respuesta,
                             gpointer yo) {
    auto* e = static_cast<EscritorioGtk*>(yo);
    LlamadaPuente ll;
    if (jsc_value_is_string(valor)) {
      char* t = jsc_value_to_string(valor);
      ll.mensaje = t ? t : "";
      g_free(t);
    }
    // The address comes from the view and not from the message, so the page cannot state its own
    // origin.
    const char* uri = e->vista_ ? webkit_web_view_get_uri(e->vista_) : nullptr;
    ll.uri_vista = uri ? uri : "";
    JSCContext* ctx = jsc_value_get_context(valor);
    // The answer may come long after this handler returns, as with the folder dialog, so the
    // context and the reply are held until then.
    g_object_ref(ctx);
    webkit_script_message_reply_ref(respuesta);
    // Must be called exactly once: it drops both references at its end, and without a call they
    // stay held and the page's Promise stays pending. An error rejects that Promise.
    ll.responder = [ctx, respuesta](Resultado<std::string> r) {
      if (r) {
        JSCValue* v = jsc_value_new_string(ctx, r->c_str());
        webkit_script_message_reply_return_value(respuesta, v);
        g_object_unref(v);
      } else {
        webkit_script_message_reply_return_error_message(respuesta, r.error().mensaje.c_str());
      }
      webkit_script_message_reply_unref(respuesta);
      g_object_unref(ctx);
    };
    if (e->opciones_.al_llamar)
      e->opciones_.al_llamar(std::move(ll));
    else
      ll.responder(fallo("sin puente"));
    // Tells WebKit that the reply is taken care of, even if it comes later.
    return TRUE;
  }

  static gboolean al_decidir(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType tipo, gpointer yo) {
    auto* e = static_cast<EscritorioGtk*>(yo);
    // Other decisions, such as those about a response, are left to WebKit's default.
    if (tipo != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && tipo != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;
    WebKitNavigationAction* accion =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
    WebKitURIRequest* pedido = webkit_navigation_action_get_request(accion);
    const char* uri = webkit_uri_request_get_uri(pedido);
    const std::string u = uri ? uri : "";
    // With no decision function, everything is dropped.
    Navegacion n = e->opciones_.decidir ? e->opciones_.decidir(u) : Navegacion::descartar;
    // No second window exists here, so even the hub's own address, when a link asks for a new
    // window, opens in the system's handler.
    if (tipo == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && n == Navegacion::permitir) n = Navegacion::externa;
    if (n == Navegacion::permitir) {
      webkit_policy_decision_use(d);
      return TRUE;
    }
    webkit_policy_decision_ignore(d);
    if (n == Navegacion::externa) e->abrir_externo(u);
    return TRUE;
  }

  // Null refuses the new view to a page that calls window.open.
  static GtkWidget* al_crear(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  OpcionesVentana opciones_;
  OpcionesBandeja bandeja_;
  GtkWindow* ventana_ = nullptr;
  WebKitWebView* vista_ = nullptr;
  WebKitUserContentManager* contenido_ = nullptr;
  AppIndicator* indicador_ = nullptr;
  // Set by terminar and never cleared, so a request made before ciclo is not lost.
  bool salir_ = false;
  bool registrada_ = false;
  // Kept for the object's life, so the shared session connection is still there when the indicator
  // asks for it.
  GDBusConnection* bus_ = nullptr;
  GMainLoop* bucle_ = nullptr;
  std::function<void()> fin_;
};

}  // namespace

// May be called from any thread. The function is queued, not run here, and executes once a loop
// turns on the main thread; correr_una_vez then owns and frees it.
void en_hilo_principal(std::function<void()> f) {
  g_idle_add(&correr_una_vez, new std::function<void()>(std::move(f)));
}

// gtk_init_check reports a missing display as false, where gtk_init would end the process. It may
// remove GTK's own options from argc and argv, so a caller that needs the full list copies it
// first, as main does.
Resultado<std::unique_ptr<Escritorio>> escritorio_linux(int& argc, char**& argv) {
  if (!gtk_init_check(&argc, &argv)) return fallo("no hay pantalla");
  return std::unique_ptr<Escritorio>(new EscritorioGtk());
}

}  // namespace velantro::plataforma
