// The script window's list: one row per line of a script, its text "NUMBER: LINE", its kind
// marked (background, dialogue) and its findings (errors, warnings) shown with an icon, a colour
// and the messages on hover. Borrows the document; Reset() after every change to it.
#pragma once

#include <QAbstractListModel>

#include <string>
#include <vector>

#include "app/scene/ScriptReader.h"

namespace pellomir {

class ScriptDocument;

// What the checker says of one line.
struct ScriptLineFinding {
    int64_t line = 0;  // 1-based
    bool error = false;
    std::string message;
};

class ScriptLinesModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The line's kind, for views and tests.
    static constexpr int KindRole = Qt::UserRole + 1;

    explicit ScriptLinesModel(QObject* parent = nullptr);

    // Shows `document` (borrowed; nullptr shows nothing) with `findings`.
    void Reset(const ScriptDocument* document, std::vector<ScriptLineFinding> findings);

    ScriptLineKind KindOf(int row) const;
    // The findings of a row, one per line of text, errors first.
    QString FindingsOf(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const ScriptDocument* document_ = nullptr;
    std::vector<ScriptLineKind> kinds_;
    std::vector<QString> texts_;
    std::vector<std::vector<const ScriptLineFinding*>> findingsByRow_;
    std::vector<ScriptLineFinding> findings_;
};

}  // namespace pellomir
