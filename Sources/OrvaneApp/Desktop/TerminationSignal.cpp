/*
 * Carries a signal number from the handler to Qt's event loop over a socket pair. The handler
 * writes one byte, the notifier wakes on the read end, and the slot emits terminationRequested for
 * each byte read. The write end sits in a global atomic, which also serves as the claim that a
 * second object fails to take.
 */
#include "OrvaneApp/Desktop/TerminationSignal.hpp"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace orvane {

namespace {

// A signal handler can reach nothing but a plain value: the write end of the pipe of the one
// live TerminationSignal.
std::atomic<int> writeEndForHandler{-1};

extern "C" void onTermination(int signalNumber) {
    // The interrupted code may be about to read errno, so the write must not change it.
    const int saved = errno;
    const int descriptor = writeEndForHandler.load();
    if (descriptor >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        // The socket is non-blocking: a full buffer drops the byte instead of hanging the handler.
        [[maybe_unused]] const auto written = ::write(descriptor, &byte, 1);
    }
    errno = saved;
}

} // namespace

TerminationSignal::TerminationSignal(QObject* parent) : QObject(parent) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
        throw std::system_error(errno, std::generic_category(), "socketpair");
    }
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    // The exchange succeeds only from -1, before any handler is installed.
    int expected = -1;
    if (!writeEndForHandler.compare_exchange_strong(expected, writeEnd_)) {
        ::close(readEnd_);
        ::close(writeEnd_);
        throw std::logic_error("Only one TerminationSignal may exist at a time.");
    }
    notifier_ = new QSocketNotifier(readEnd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        while (::read(readEnd_, &byte, 1) == 1) {
            emit terminationRequested(byte);
        }
    });
    struct sigaction action {};
    action.sa_handler = onTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &previousTerm_);
    ::sigaction(SIGINT, &action, &previousInt_);
}

TerminationSignal::~TerminationSignal() {
    ::sigaction(SIGTERM, &previousTerm_, nullptr);
    ::sigaction(SIGINT, &previousInt_, nullptr);
    writeEndForHandler.store(-1);
    // Goes before the descriptors close, so the notifier never watches a closed one.
    delete notifier_;
    ::close(readEnd_);
    ::close(writeEnd_);
}

} // namespace orvane
