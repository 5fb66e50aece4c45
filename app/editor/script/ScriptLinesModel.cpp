/*
 * Mirrors a ScriptDocument as one Row per line (kind, text, findings) and serves those rows to a
 * list view through data() roles. Reset rebuilds every row. ReplaceRows updates only an edited
 * span: it refreshes in place the rows present both before and after, and removes or inserts the
 * rest. AddFindings then attaches the checker's findings to the new lines and puts errors first.
 * Line numbers are never stored; they come from each row's position when data() is asked.
 */
#include "app/editor/script/ScriptLinesModel.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QStyle>

#include <algorithm>

#include "app/scene/ScriptDocument.h"

namespace pellomir {

ScriptLinesModel::ScriptLinesModel(QObject* parent) : QAbstractListModel(parent) {}

ScriptLinesModel::Row ScriptLinesModel::RowOf(const ScriptDocument& document, size_t index)
{
    return Row{document.KindOf(index), QString::fromStdString(document.LineText(index)), {}};
}

void ScriptLinesModel::AddFindings(size_t first, size_t count, const std::vector<ScriptLineFinding>& findings)
{
    for (const ScriptLineFinding& finding : findings) {
        if (finding.line < 1) continue;
        const auto row = static_cast<size_t>(finding.line - 1);
        // Written as row - first < count so that first + count is never formed; with first 3 and
        // count 2, only rows 3 and 4 take findings.
        if (row >= first && row - first < count)
            rows_[row].findings.push_back({finding.error, QString::fromStdString(finding.message)});
    }
    // Errors move ahead of warnings, and each group keeps the checker's order; data() relies on
    // the front finding being an error whenever the row has one.
    for (size_t row = first; row < first + count; ++row)
        std::stable_partition(rows_[row].findings.begin(), rows_[row].findings.end(),
                              [](const Finding& f) { return f.error; });
}

void ScriptLinesModel::Reset(const ScriptDocument& document, const std::vector<ScriptLineFinding>& findings)
{
    beginResetModel();
    rows_.clear();
    rows_.reserve(document.LineCount());
    for (size_t i = 0; i < document.LineCount(); ++i) rows_.push_back(RowOf(document, i));
    // Runs only once every row exists, since AddFindings indexes rows_ directly.
    AddFindings(0, rows_.size(), findings);
    endResetModel();
}

void ScriptLinesModel::ReplaceRows(const ScriptDocument& document, size_t first, size_t removed, size_t inserted,
                                   const std::vector<ScriptLineFinding>& findings)
{
    // The rows both before and after change in place; the rest are removed or inserted, and the
    // numbers of the rows below follow, since a row's number is its place.
    const size_t kept = std::min(removed, inserted);
    const auto at = [](size_t row) { return static_cast<int>(row); };
    // With removed 3 and inserted 1, kept is 1 and rows first+1 to first+2 go; with removed 1 and
    // inserted 3, the same two rows are inserted instead.
    if (removed > kept) {
        beginRemoveRows({}, at(first + kept), at(first + removed - 1));
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(first + kept),
                    rows_.begin() + static_cast<std::ptrdiff_t>(first + removed));
        endRemoveRows();
    }
    // RowOf gives a replaced row empty findings, so its old findings never survive an edit.
    for (size_t i = 0; i < kept; ++i) rows_[first + i] = RowOf(document, first + i);
    if (inserted > kept) {
        beginInsertRows({}, at(first + kept), at(first + inserted - 1));
        std::vector<Row> rows;
        for (size_t i = first + kept; i < first + inserted; ++i) rows.push_back(RowOf(document, i));
        rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(first + kept), std::make_move_iterator(rows.begin()),
                     std::make_move_iterator(rows.end()));
        endInsertRows();
    }
    // Covers the kept rows and the inserted rows together, all of which hold new document lines.
    AddFindings(first, inserted, findings);
    // Inserted and removed rows were already announced by their own signals. Rows below the edit
    // need no signal, because their numbers are read from their position.
    if (kept > 0) emit dataChanged(index(at(first)), index(at(first + kept - 1)));
}

ScriptLineKind ScriptLinesModel::KindOf(int row) const
{
    // Rows outside the model count as Other.
    return row >= 0 && static_cast<size_t>(row) < rows_.size() ? rows_[static_cast<size_t>(row)].kind
                                                                : ScriptLineKind::Other;
}

QString ScriptLinesModel::FindingsOf(int row) const
{
    if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return {};
    QStringList lines;
    for (const Finding& finding : rows_[static_cast<size_t>(row)].findings)
        lines << (finding.error ? QStringLiteral("error: ") : QStringLiteral("warning: ")) + finding.message;
    return lines.join(QLatin1Char('\n'));
}

int ScriptLinesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ScriptLinesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || static_cast<size_t>(index.row()) >= rows_.size()) return {};
    const Row& row = rows_[static_cast<size_t>(index.row())];
    const bool error = !row.findings.empty() && row.findings.front().error;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // The number is position plus one, so it follows inserts and removals above the row.
        return QString::number(index.row() + 1) + QStringLiteral(": ") + row.text;
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: {
        QString kind;
        if (row.kind == ScriptLineKind::Background) kind = QStringLiteral("Background line");
        if (row.kind == ScriptLineKind::Dialogue) kind = QStringLiteral("Dialogue line");
        const QString findings = FindingsOf(index.row());
        // A line of kind Other with no findings has no tooltip at all.
        if (findings.isEmpty()) return kind.isEmpty() ? QVariant() : QVariant(kind);
        return kind.isEmpty() ? findings : kind + QLatin1Char('\n') + findings;
    }
    case Qt::DecorationRole:
        if (row.findings.empty()) return {};
        return QApplication::style()->standardIcon(error ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxWarning);
    case Qt::ForegroundRole:
        // Commands stand out from the prose around them.
        if (row.kind == ScriptLineKind::Background) return QBrush(QColor(0x1A, 0x5F, 0xB4));
        if (row.kind == ScriptLineKind::Dialogue) return QBrush(QColor(0x26, 0x7D, 0x2E));
        return {};
    case Qt::BackgroundRole:
        if (row.findings.empty()) return {};
        return QBrush(error ? QColor(0xFF, 0xE0, 0xE0) : QColor(0xFF, 0xF4, 0xD0));
    case KindRole:
        return static_cast<int>(row.kind);
    default:
        return {};
    }
}

}  // namespace pellomir
