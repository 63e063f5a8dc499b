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
// them private (fields only the model's own operations use); ORVANE_OBSERVED_READONLY makes
// the getter public and the setter and mutator private (an area's fields, which screens read
// and change only through the area's operations). All leave the class in a private section,
// so write the access specifier you want after a block of fields.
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

#define ORVANE_OBSERVED_FIELD(readAccess, writeAccess, Type, name, Name, Policy)                   \
    Q_PROPERTY(Type name READ name WRITE set##Name NOTIFY name##DidChange)                         \
Q_SIGNALS:                                                                                         \
    void name##DidChange();                                                                        \
    readAccess:                                                                                    \
    const Type& name() const {                                                                     \
        return name##_;                                                                            \
    }                                                                                              \
    writeAccess:                                                                                   \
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
    ORVANE_OBSERVED_FIELD(public, public, Type, name, Name, Policy)

#define ORVANE_OBSERVED_PRIVATE(Type, name, Name, Policy)                                          \
    ORVANE_OBSERVED_FIELD(private, private, Type, name, Name, Policy)

#define ORVANE_OBSERVED_READONLY(Type, name, Name, Policy)                                         \
    ORVANE_OBSERVED_FIELD(public, private, Type, name, Name, Policy)
