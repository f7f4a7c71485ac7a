// velantro-hub: runs the hub from the console until SIGTERM or SIGINT.
//   velantro-hub [--datos DIR] [--puerto N] [--web DIR]
#include <signal.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "arranque/arranque.hpp"
#include "http/archivos_web.hpp"

namespace {

struct Argumentos {
  std::string datos = "./datos";
  std::optional<std::string> web;  // none: the embedded tree, else web/dist
  std::optional<std::uint16_t> puerto;
};

std::optional<Argumentos> leer_argumentos(int argc, char** argv) {
  Argumentos a;
  for (int i = 1; i < argc; ++i) {
    std::string_view nombre = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    std::string_view valor = argv[++i];
    if (nombre == "--datos") {
      a.datos = valor;
    } else if (nombre == "--web") {
      a.web = std::string(valor);
    } else if (nombre == "--puerto") {
      unsigned n = 0;
      auto [fin, ec] = std::from_chars(valor.data(), valor.data() + valor.size(), n);
      if (ec != std::errc() || fin != valor.data() + valor.size() || n > 65535) return std::nullopt;
      a.puerto = static_cast<std::uint16_t>(n);
    } else {
      return std::nullopt;
    }
  }
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  auto args = leer_argumentos(argc, argv);
  if (!args) {
    std::cerr << "uso: velantro-hub [--datos DIR] [--puerto N] [--web DIR]\n";
    return 2;
  }
  // stdout carries only the listening line; the log goes to stderr.
  spdlog::set_default_logger(spdlog::stderr_color_mt("velantro"));

  // Blocked before any thread exists, so every thread inherits the mask and the signals wait
  // for sigwait below instead of running a handler at an arbitrary point.
  sigset_t senales;
  sigemptyset(&senales);
  sigaddset(&senales, SIGTERM);
  sigaddset(&senales, SIGINT);
  pthread_sigmask(SIG_BLOCK, &senales, nullptr);

  velantro::OpcionesHub opciones;
  opciones.carpeta_datos = args->datos;
  // A folder given wins; otherwise a program built with the web build serves its own files, and
  // web/dist stands in for them in a program built without.
  opciones.carpeta_web = args->web.value_or("web/dist");
  if (!args->web) opciones.archivos_web = velantro::archivos_web_incluidos();
  opciones.puerto_forzado = args->puerto;
  auto hub = velantro::iniciar_hub(std::move(opciones));
  if (!hub) {
    const bool puerto = hub.error().clase == velantro::ClaseError::puerto;
    std::cerr << "no se pudo iniciar la caja principal" << (puerto ? " (¿puerto ocupado?)" : "") << ": "
              << hub.error().mensaje << std::endl;
    return 1;
  }
  std::cout << "escuchando en http://127.0.0.1:" << velantro::puerto_hub(**hub) << "/" << std::endl;

  int recibida = 0;
  while (sigwait(&senales, &recibida) != 0) {
  }
  velantro::detener_hub(**hub);
  return 0;
}
