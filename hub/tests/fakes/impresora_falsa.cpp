/*
 * Plays a network printer on a loopback port, with the chosen mode deciding how far the socket
 * setup goes. The constructor binds first; rechazar stops there, no_aceptar listens and fills its
 * own backlog, and the other modes start one thread that polls a wake-up pipe, the listener and
 * the open connections. That thread gathers bytes per connection and publishes a finished job
 * under the mutex, where the query methods copy it out. The destructor wakes and joins the thread
 * before it closes any descriptor.
 */
#include "fakes/impresora_falsa.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace velantro::pruebas {

namespace {

// Reads errno, so it has to be called right after the failed system call.
void fallar(const char* que) {
  throw std::runtime_error(std::string("impresora falsa: ") + que + ": " + std::strerror(errno));
}

// Port 0 lets the kernel choose a free one.
sockaddr_in local(std::uint16_t puerto) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(puerto);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

}  // namespace

// The mutex guards hechos and aceptadas, which tests read while the thread writes them. The
// connection containers need no lock: the destructor reads them only after the join.
struct ImpresoraFalsa::Estado {
  Modo modo;
  int escucha = -1;
  std::uint16_t puerto = 0;
  // Pipe that ends the thread: one byte written to [1] makes [0] readable. It stays at -1 in the
  // modes that run no thread.
  int despertar[2] = {-1, -1};
  std::vector<int> relleno;  // no_aceptar: our own connections that fill the backlog
  std::thread hilo;

  mutable std::mutex m;
  mutable std::condition_variable cv;
  std::vector<Trabajo> hechos;
  std::size_t aceptadas = 0;

  std::map<int, std::string> abiertas;  // only the thread touches these
  std::vector<int> sin_leer;

  void bucle();
  void llenar_cola();
};

// Connects to its own listener until one attempt hangs. The sockets are kept open in relleno, so
// the backlog stays occupied for the life of the object.
void ImpresoraFalsa::Estado::llenar_cola() {
  // A listener with backlog 0 holds one finished handshake; once that slot is taken the kernel
  // drops further SYNs, so the next connect neither succeeds nor fails.
  const auto a = local(puerto);
  for (int i = 0; i < 64; ++i) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) fallar("socket");
    relleno.push_back(s);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) continue;
    if (errno != EINPROGRESS) fallar("connect");
    pollfd p{s, POLLOUT, 0};
    // A result of 0 means 300 ms passed with the handshake unfinished, the state the test needs.
    // Any other result moves on to another socket, up to 64.
    if (::poll(&p, 1, 300) == 0) return;  // this one hangs: the backlog is full
  }
  throw std::runtime_error("impresora falsa: the backlog never filled");
}

void ImpresoraFalsa::Estado::bucle() {
  char bufer[65536];
  while (true) {
    // Rebuilt on each turn because abiertas changes. Index 0 is the wake-up pipe, 1 the listener,
    // and connections start at 2; one accepted in this turn is first polled in the next.
    std::vector<pollfd> fds{{despertar[0], POLLIN, 0}, {escucha, POLLIN, 0}};
    for (auto& [fd, _] : abiertas) fds.push_back({fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before anything else, so shutdown wins over pending data and unfinished connections
    // never become jobs.
    if (fds[0].revents != 0) return;
    if (fds[1].revents & POLLIN) {
      // One accept per turn is enough: poll reports the listener again at once while others are
      // waiting.
      const int c = ::accept4(escucha, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) {
        if (modo == Modo::responder) {
          // An automatic status report, as some printers send unasked: the sender never reads it.
          static constexpr char ESTADO[] = {0x14, 0x00, 0x00, 0x0F};
          (void)::send(c, ESTADO, sizeof ESTADO, MSG_NOSIGNAL);
        }
        // The sleep holds up the whole thread, so connections made meanwhile wait in the backlog.
        // The socket is closed here and enters neither container, so this mode records no jobs.
        if (modo == Modo::reiniciar) {
          // The sender has queued its bytes by then; an abortive close answers them with a reset.
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          const linger abortar{1, 0};
          ::setsockopt(c, SOL_SOCKET, SO_LINGER, &abortar, sizeof abortar);
          ::close(c);
        } else if (modo == Modo::no_leer)
          sin_leer.push_back(c);
        else
          abiertas.emplace(c, std::string());
        std::lock_guard<std::mutex> g(m);
        // Counted in every mode that runs the thread, reiniciar included. The condition variable
        // is not notified, so nothing can wait on this count.
        ++aceptadas;
      }
    }
    // Walks the fds snapshot rather than abiertas, so erasing a finished connection below does not
    // disturb the loop.
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      const int fd = fds[i].fd;
      const ssize_t n = ::recv(fd, bufer, sizeof bufer, 0);
      if (n > 0) {
        abiertas[fd].append(bufer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // Reached on end of file and also on errors such as a reset, so a broken connection still
      // becomes a job with the bytes received so far; one that sent nothing gives an empty job.
      Trabajo t{std::move(abiertas[fd]), std::chrono::steady_clock::now()};
      // The entry must be gone before the next accept: the kernel may hand out the same descriptor
      // number, and emplace would leave an old entry in place.
      abiertas.erase(fd);
      ::close(fd);
      {
        std::lock_guard<std::mutex> g(m);
        hechos.push_back(std::move(t));
      }
      cv.notify_all();
    }
  }
}

ImpresoraFalsa::ImpresoraFalsa(Modo modo) : e_(std::make_unique<Estado>()) {
  e_->modo = modo;
  e_->escucha = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (e_->escucha < 0) fallar("socket");
  if (modo == Modo::no_leer || modo == Modo::responder || modo == Modo::reiniciar) {
    // Set before listen so that accepted connections inherit it (the kernel doubles it).
    const int pequeno = 4096;
    ::setsockopt(e_->escucha, SOL_SOCKET, SO_RCVBUF, &pequeno, sizeof pequeno);
  }
  auto a = local(0);
  if (::bind(e_->escucha, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) fallar("bind");
  // Asks the kernel which port it assigned, since bind was given 0.
  socklen_t largo = sizeof a;
  ::getsockname(e_->escucha, reinterpret_cast<sockaddr*>(&a), &largo);
  e_->puerto = ntohs(a.sin_port);
  if (modo == Modo::rechazar) return;  // bound, so nobody else takes the port, but not listening

  // The backlog of 0 is what llenar_cola() depends on; the threaded modes get 16.
  if (::listen(e_->escucha, modo == Modo::no_aceptar ? 0 : 16) != 0) fallar("listen");
  if (modo == Modo::no_aceptar) {
    e_->llenar_cola();
    return;
  }
  // The pipe must exist before the thread starts, because bucle() polls it from its first turn.
  if (::pipe2(e_->despertar, O_CLOEXEC) != 0) fallar("pipe");
  // The thread holds a bare pointer to Estado, valid because the destructor joins before e_ is
  // released.
  e_->hilo = std::thread([e = e_.get()] { e->bucle(); });
}

ImpresoraFalsa::~ImpresoraFalsa() {
  // Not joinable in rechazar and no_aceptar, which have no thread or pipe and only need their
  // sockets closed.
  if (e_->hilo.joinable()) {
    const char x = 1;
    [[maybe_unused]] auto r = ::write(e_->despertar[1], &x, 1);
    e_->hilo.join();
  }
  for (auto& [fd, _] : e_->abiertas) ::close(fd);
  for (int fd : e_->sin_leer) ::close(fd);
  for (int fd : e_->relleno) ::close(fd);
  for (int fd : e_->despertar)
    if (fd >= 0) ::close(fd);
  ::close(e_->escucha);
}

std::uint16_t ImpresoraFalsa::puerto() const { return e_->puerto; }

std::vector<ImpresoraFalsa::Trabajo> ImpresoraFalsa::trabajos() const {
  std::lock_guard<std::mutex> g(e_->m);
  return e_->hechos;
}

std::vector<ImpresoraFalsa::Trabajo> ImpresoraFalsa::esperar_trabajos(std::size_t n,
                                                                      std::chrono::milliseconds espera) const {
  std::unique_lock<std::mutex> l(e_->m);
  // The predicate is tested before sleeping, so jobs that finished earlier count and n = 0 returns
  // at once. On a timeout the result simply has fewer than n jobs.
  e_->cv.wait_for(l, espera, [&] { return e_->hechos.size() >= n; });
  return e_->hechos;
}

std::size_t ImpresoraFalsa::aceptadas() const {
  std::lock_guard<std::mutex> g(e_->m);
  return e_->aceptadas;
}

}  // namespace velantro::pruebas
