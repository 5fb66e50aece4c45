// The script window's list: one row per line of a script, its text "NUMBER: LINE", its kind
// marked (background, dialogue) and its findings (errors, warnings) shown with an icon, a colour
// and the messages on hover. Follows its document row by row as lines change, so an edit in a long
// script costs the lines it changed.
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

    // Shows every line of `document` with `findings`.
    void Reset(const ScriptDocument& document, const std::vector<ScriptLineFinding>& findings);
    // The `removed` rows from `first` gave way to `inserted` lines of `document`, which `findings`
    // (of those lines only) were found on.
    void ReplaceRows(const ScriptDocument& document, size_t first, size_t removed, size_t inserted,
                     const std::vector<ScriptLineFinding>& findings);

    ScriptLineKind KindOf(int row) const;
    // The findings of a row, one per line of text, errors first.
    QString FindingsOf(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Finding {
        bool error = false;
        QString message;
    };
    struct Row {
        ScriptLineKind kind = ScriptLineKind::Other;
        QString text;                   // the line without its number
        std::vector<Finding> findings;  // errors first
    };
    static Row RowOf(const ScriptDocument& document, size_t index);
    // Gives the rows from `first` the findings of their lines, which were found on no others.
    void AddFindings(size_t first, size_t count, const std::vector<ScriptLineFinding>& findings);

    std::vector<Row> rows_;
};

}  // namespace pellomir
