#pragma once
// Turns SIGTERM and SIGINT into a Qt signal on the GUI thread through a self-pipe, so that
// the application ends through its normal shutdown instead of dying inside a signal handler.
// One object at a time; the previous handlers come back when it is destroyed.

#include <QObject>
#include <csignal>

class QSocketNotifier;

namespace orvane {

class TerminationSignal : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignal(QObject* parent = nullptr);
    ~TerminationSignal() override;

signals:
    void terminationRequested(int signalNumber);

private:
    int readEnd_ = -1;
    int writeEnd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previousTerm_ {};
    struct sigaction previousInt_ {};
};

} // namespace orvane
