#pragma once

#include <QObject>
#include <utility>

// The one way a field of the application model is observed. Each field is one line in its
// class (a QObject with Q_OBJECT):
//
//     ORVANE_OBSERVED(AppSection, section, Section, CompareEqual)
//
// which declares the Qt property `section` with
//   - `const AppSection& section() const`                the getter;
//   - `void setSection(const AppSection&)`                 the setter, which follows the policy;
//   - `void mutateSection(Fn)`                             an in-place change, which always
//   notifies;
//   - the signal `sectionDidChange()`                      emitted once per notifying write;
//   - the stored member `section_`, value-initialised (the constructor sets other initial values).
//
// Policies: `CompareEqual` stores an equal value silently and notifies for a different one;
// `AlwaysNotify` notifies on every assignment (for types without a meaningful equality).
// The property's READ and WRITE go through the same getter and setter, so a binding or a
// meta-object write obeys the same rule as the model's own writes.
//
// ORVANE_OBSERVED makes its getter, setter and mutator public; ORVANE_OBSERVED_PRIVATE makes
// them private (fields only the model's own operations use). Both leave the class in a
// private section, so write the access specifier you want after a block of fields.
//
// The signals are named "…DidChange" rather than "…Changed" since the model has operations
// named "settingsChanged" and the like.

namespace orvane::observation {

struct CompareEqual {
    // Stores `value` and answers whether observers are to be told.
    template <typename T> static bool assign(T& stored, const T& value) {
        if (stored == value) {
            return false;
        }
        stored = value;
        return true;
    }
};

struct AlwaysNotify {
    template <typename T> static bool assign(T& stored, const T& value) {
        stored = value;
        return true;
    }
};

} // namespace orvane::observation

#define ORVANE_OBSERVED_FIELD(access, Type, name, Name, Policy)                                    \
    Q_PROPERTY(Type name READ name WRITE set##Name NOTIFY name##DidChange)                         \
Q_SIGNALS:                                                                                         \
    void name##DidChange();                                                                        \
    access:                                                                                        \
    const Type& name() const {                                                                     \
        return name##_;                                                                            \
    }                                                                                              \
    void set##Name(const Type& value) {                                                            \
        if (::orvane::observation::Policy::assign(name##_, value)) {                               \
            Q_EMIT name##DidChange();                                                              \
        }                                                                                          \
    }                                                                                              \
    template <typename Change> void mutate##Name(Change&& change) {                                \
        std::forward<Change>(change)(name##_);                                                     \
        Q_EMIT name##DidChange();                                                                  \
    }                                                                                              \
                                                                                                   \
private:                                                                                           \
    Type name##_ = Type();

#define ORVANE_OBSERVED(Type, name, Name, Policy)                                                  \
    ORVANE_OBSERVED_FIELD(public, Type, name, Name, Policy)

#define ORVANE_OBSERVED_PRIVATE(Type, name, Name, Policy)                                          \
    ORVANE_OBSERVED_FIELD(private, Type, name, Name, Policy)
