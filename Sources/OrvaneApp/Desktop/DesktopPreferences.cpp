/*
 * Gathers the colour scheme and motion settings from several sources, keeps each source's answer
 * in its own field, and picks between them only when asked. Three portal reads start together and
 * store through take(); the last to finish runs portalDone(), which either settles or goes on to
 * kdeglobals and gsettings. Without a bus the fallbacks are read straight away. settle() marks the
 * end of the first reads, while settingChanged() feeds later switches through the same take().
 */
#include "OrvaneApp/Desktop/DesktopPreferences.hpp"

#include "OrvaneApp/Desktop/MotionPreference.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <cmath>

namespace orvane {
namespace {

// A gsettings that hangs is given this long, then ended.
constexpr int gsettingsMilliseconds = 3000;
// kdeglobals is a small text file; anything larger is not one.
constexpr qint64 kdeGlobalsLimit = 1 << 20;

const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colourSchemeKey = QStringLiteral("color-scheme");
const QString gnomeGroup = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");
const QString kdeGroup = QStringLiteral("org.kde.kdeglobals.KDE");
const QString animationFactorKey = QStringLiteral("AnimationDurationFactor");

QString latin1(const char* text) {
    return QString::fromLatin1(text);
}

// The value inside however many variants wrap it: "Read" of older portals answers with a
// variant inside the variant.
QVariant unwrapped(QVariant value) {
    // An answer to ReadOne takes one round, and one to Read takes two: variant(variant(1)) ends as
    // 1.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

std::optional<ColourScheme> schemeOf(const QVariant& value) {
    // The type is checked first because toUInt() turns unreadable text into 0, which would pass
    // for an answer.
    if (value.metaType() != QMetaType::fromType<uint>() &&
        value.metaType() != QMetaType::fromType<int>()) {
        return std::nullopt;
    }
    return portalColourScheme(value.toUInt());
}

std::optional<bool> booleanOf(const QVariant& value) {
    // Only a real boolean counts, since toBool() would also convert numbers and strings.
    if (value.metaType() != QMetaType::fromType<bool>()) {
        return std::nullopt;
    }
    return value.toBool();
}

std::optional<double> factorOf(const QVariant& value) {
    bool ok = false;
    // Looser than the other two: the number 0.5 and the text "0.5" both give 0.5. Text that is no
    // number, and infinities or NaN, give nothing.
    const double factor = value.toDouble(&ok);
    if (!ok || !std::isfinite(factor)) {
        return std::nullopt;
    }
    return factor;
}

} // namespace

DesktopPreferences::Fallbacks DesktopPreferences::standardFallbacks() {
    return {QStringLiteral("gsettings"), QProcessEnvironment::systemEnvironment()};
}

DesktopPreferences::DesktopPreferences(QObject* parent)
    : DesktopPreferences(QDBusConnection::sessionBus(), standardFallbacks(), parent) {}

DesktopPreferences::DesktopPreferences(QDBusConnection bus, Fallbacks fallbacks, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), fallbacks_(std::move(fallbacks)) {
    // With no gsettings program named, this path settles and emits changed() before the
    // constructor returns, when nobody can be connected yet; settled() tells the owner.
    if (!bus_.isConnected()) {
        readFallbacks();
        return;
    }
    // Qt D-Bus finds the slot's argument types by name, which a type only has once registered.
    qRegisterMetaType<QDBusVariant>();
    // Subscribed before the first reads are sent, so a switch made while they are under way is
    // heard.
    bus_.connect(latin1(portalService), latin1(portalPath), latin1(portalInterface),
                 QStringLiteral("SettingChanged"), this,
                 SLOT(settingChanged(QString, QString, QDBusVariant)));
    const QString readOne = QStringLiteral("ReadOne");
    for (const auto& [group, key] :
         {std::pair{appearanceGroup, colourSchemeKey}, std::pair{gnomeGroup, animationsKey},
          std::pair{kdeGroup, animationFactorKey}}) {
        // Answers arrive through the event loop, so all three reads are counted before
        // portalDone() first counts one off.
        ++portalPending_;
        // Nothing is stored for an invalid value, but it still counts as done; otherwise one
        // unanswered setting would hold back the fallbacks and settled().
        askPortal(group, key, readOne, [this, group = group, key = key](const QVariant& value) {
            if (value.isValid()) {
                take(group, key, value);
            }
            portalDone();
        });
    }
}

DesktopPreferences::~DesktopPreferences() {
    if (reader_ != nullptr) {
        // Cut off first, because kill() and waitForFinished() can emit finished, which would run
        // gsettingsDone() and emit changed() from an object being destroyed.
        reader_->disconnect(this);
        reader_->kill();
        reader_->waitForFinished(1000);
    }
}

ColourScheme DesktopPreferences::colourScheme() const {
    return firstPreference({portalScheme_, gnomeScheme_, gtkThemeScheme_});
}

bool DesktopPreferences::reducesMotion() const {
    // Each setting falls back on its own. The tests ask whether the portal gave a value, not what
    // it is, so a portal answer of false is kept and not replaced by GNOME's. The orvane:: is
    // needed because this method hides the free function of the same name.
    return orvane::reducesMotion(portalAnimations_ ? portalAnimations_ : gnomeAnimations_,
                                 portalAnimationFactor_ ? portalAnimationFactor_
                                                        : kdeAnimationFactor_);
}

// Each request ends in exactly one call of `answer`, which portalPending_ relies on. The retry
// hands the same `answer` on without calling it, and it happens only from ReadOne, so a portal
// that knows neither method ends with an empty value and not a loop.
void DesktopPreferences::askPortal(const QString& group, const QString& key, const QString& method,
                                   Answer answer) {
    QDBusMessage message = QDBusMessage::createMethodCall(latin1(portalService), latin1(portalPath),
                                                          latin1(portalInterface), method);
    message << group << key;
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, group, key, method, answer = std::move(answer)](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const QDBusMessage reply = done->reply();
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                    answer(unwrapped(reply.arguments().constFirst()));
                } else if (method == QStringLiteral("ReadOne") &&
                           reply.errorName() ==
                               QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")) {
                    // A portal from before ReadOne still answers Read.
                    askPortal(group, key, QStringLiteral("Read"), answer);
                } else {
                    answer({});
                }
            });
}

void DesktopPreferences::portalDone() {
    if (--portalPending_ > 0) {
        return;
    }
    // One motion setting is enough, as a desktop may have only GNOME's or only KDE's. A scheme of
    // dark with neither motion setting still goes on to the fallbacks.
    const bool portalSaysAll =
        portalScheme_ != ColourScheme::noPreference &&
        (portalAnimations_.has_value() || portalAnimationFactor_.has_value());
    if (portalSaysAll) {
        settle();
        return;
    }
    readFallbacks();
}

void DesktopPreferences::readFallbacks() {
    // Read in place before gsettings starts, so the factor is known whichever way settle() is
    // reached.
    readKdeGlobals();
    if (fallbacks_.gsettings.isEmpty()) {
        settle();
        return;
    }
    reader_ = new QProcess(this);
    reader_->setProgram(fallbacks_.gsettings);
    reader_->setArguments({QStringLiteral("list-recursively"), gnomeGroup});
    reader_->setProcessEnvironment(fallbacks_.environment);
    reader_->setStandardInputFile(QProcess::nullDevice());
    reader_->setStandardErrorFile(QProcess::nullDevice());
    connect(reader_, &QProcess::finished, this, &DesktopPreferences::gsettingsDone);
    // A program that fails to start never emits finished, so this is its only way to settle. Other
    // errors are left alone: a crash emits finished as well.
    connect(reader_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            gsettingsDone();
        }
    });
    // The reader is the timer's context, so the timer lapses once the reader is deleted. A kill
    // here leads to finished and so to gsettingsDone().
    QTimer::singleShot(gsettingsMilliseconds, reader_, [reader = reader_] { reader->kill(); });
    reader_->start();
}

void DesktopPreferences::readKdeGlobals() {
    QString folder = fallbacks_.environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    // An unset, empty or relative XDG_CONFIG_HOME is passed over: with HOME at /home/a the file is
    // /home/a/.config/kdeglobals.
    if (!QDir::isAbsolutePath(folder)) {
        const QString home = fallbacks_.environment.value(QStringLiteral("HOME"));
        if (home.isEmpty()) {
            return;
        }
        folder = home + QStringLiteral("/.config");
    }
    QFile file(folder + QStringLiteral("/kdeglobals"));
    if (file.size() > kdeGlobalsLimit || !file.open(QIODevice::ReadOnly)) {
        return;
    }
    // The read is capped too, as the file may have grown since its size was checked.
    const QByteArray text = file.read(kdeGlobalsLimit);
    kdeAnimationFactor_ = kdeAnimationDurationFactor(
        std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

void DesktopPreferences::gsettingsDone() {
    if (reader_ == nullptr) {
        return;
    }
    QProcess* reader = reader_;
    // Cleared before anything else, so a second call returns at the top and the destructor leaves
    // this process alone. deleteLater() is used because this runs inside one of the reader's own
    // signals.
    reader_ = nullptr;
    reader->deleteLater();
    // A killed or failed run may have printed only part of its list, so none of it is used.
    if (reader->exitStatus() == QProcess::NormalExit && reader->exitCode() == 0) {
        const QByteArray listing = reader->readAllStandardOutput();
        const std::string_view text(listing.constData(), static_cast<std::size_t>(listing.size()));
        if (const auto value = listedValue(text, "color-scheme")) {
            gnomeScheme_ = gnomeColourScheme(*value);
        }
        if (const auto value = listedValue(text, "gtk-theme")) {
            gtkThemeScheme_ = gtkThemeColourScheme(*value);
        }
        if (const auto value = listedValue(text, "enable-animations")) {
            gnomeAnimations_ = printedBoolean(*value);
        }
    }
    settle();
}

void DesktopPreferences::settle() {
    settled_ = true;
    emit changed();
}

// True only when a value was stored. An unknown setting or an unexpected type leaves the earlier
// value standing.
bool DesktopPreferences::take(const QString& group, const QString& key, const QVariant& value) {
    if (group == appearanceGroup && key == colourSchemeKey) {
        if (const auto scheme = schemeOf(value)) {
            portalScheme_ = *scheme;
            return true;
        }
    } else if (group == gnomeGroup && key == animationsKey) {
        if (const auto enabled = booleanOf(value)) {
            portalAnimations_ = enabled;
            return true;
        }
    } else if (group == kdeGroup && key == animationFactorKey) {
        if (const auto factor = factorOf(value)) {
            portalAnimationFactor_ = factor;
            return true;
        }
    }
    return false;
}

void DesktopPreferences::settingChanged(const QString& group, const QString& key,
                                        const QDBusVariant& value) {
    // The signal reports switches of unrelated settings as well; those make take() return false
    // and cause no changed().
    if (take(group, key, unwrapped(value.variant()))) {
        emit changed();
    }
}

} // namespace orvane
