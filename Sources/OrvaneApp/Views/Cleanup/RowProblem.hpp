#pragma once
// One warning line about a path that could not be removed: a warning triangle and the problem
// worded as a refusal, wrapping onto further lines rather than being cut.

#include <QWidget>
#include <string>

namespace orvane {

namespace design {
class TokenLabel;
}

class RowProblem : public QWidget {
    Q_OBJECT

public:
    explicit RowProblem(const std::string& problem, QWidget* parent = nullptr);

    QString text() const;

private:
    design::TokenLabel* label_;
};

} // namespace orvane
