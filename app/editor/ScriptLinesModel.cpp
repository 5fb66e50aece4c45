/*
 * Reset copies everything a view asks for into per-row vectors at once: each line's kind, its "N:
 * text" and pointers to its findings. data() and the helpers read only these copies and never the
 * document. findings_ owns the findings, and findingsByRow_ points into it; those pointers stay
 * valid until the next Reset replaces both. Each row's findings are ordered errors first, so the
 * first finding of a row decides its icon and tint.
 */
#include "app/editor/ScriptLinesModel.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QStyle>

#include "app/scene/ScriptDocument.h"

namespace pellomir {

ScriptLinesModel::ScriptLinesModel(QObject* parent) : QAbstractListModel(parent) {}

void ScriptLinesModel::Reset(const ScriptDocument* document, std::vector<ScriptLineFinding> findings)
{
    // Views are told of the reset around all the changes, so they never read half-filled vectors.
    beginResetModel();
    document_ = document;
    findings_ = std::move(findings);
    // A null document gives zero rows, and every vector is emptied.
    const size_t count = document ? document->LineCount() : 0;
    kinds_.assign(count, ScriptLineKind::Other);
    texts_.assign(count, QString());
    findingsByRow_.assign(count, {});
    for (size_t i = 0; i < count; ++i) {
        kinds_[i] = document->KindOf(i);
        // Rows are 0-based and numbers 1-based, so row 0 reads "1: …".
        texts_[i] = QString::number(static_cast<qulonglong>(i + 1)) + QStringLiteral(": ")
                  + QString::fromStdString(document->LineText(i));
    }
    for (const ScriptLineFinding& finding : findings_)
        if (finding.line >= 1 && static_cast<size_t>(finding.line) <= count)
            findingsByRow_[static_cast<size_t>(finding.line - 1)].push_back(&finding);
    for (auto& row : findingsByRow_)
        std::stable_partition(row.begin(), row.end(), [](const ScriptLineFinding* f) { return f->error; });
    endResetModel();
}

ScriptLineKind ScriptLinesModel::KindOf(int row) const
{
    // A row out of range reads as Other rather than failing.
    return row >= 0 && static_cast<size_t>(row) < kinds_.size() ? kinds_[static_cast<size_t>(row)] : ScriptLineKind::Other;
}

QString ScriptLinesModel::FindingsOf(int row) const
{
    if (row < 0 || static_cast<size_t>(row) >= findingsByRow_.size()) return {};
    QStringList lines;
    for (const ScriptLineFinding* finding : findingsByRow_[static_cast<size_t>(row)])
        lines << (finding->error ? QStringLiteral("error: ") : QStringLiteral("warning: "))
                     + QString::fromStdString(finding->message);
    return lines.join(QLatin1Char('\n'));
}

int ScriptLinesModel::rowCount(const QModelIndex& parent) const
{
    // Being a flat list, only the invalid root index has children.
    return parent.isValid() ? 0 : static_cast<int>(texts_.size());
}

QVariant ScriptLinesModel::data(const QModelIndex& index, int role) const
{
    // A negative row, cast to size_t, is huge and is refused here as well.
    if (!index.isValid() || static_cast<size_t>(index.row()) >= texts_.size()) return {};
    const auto row = static_cast<size_t>(index.row());
    const auto& found = findingsByRow_[row];
    // Testing only the front is enough because Reset put errors first.
    const bool error = !found.empty() && found.front()->error;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return texts_[row];
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: {
        QString kind;
        if (kinds_[row] == ScriptLineKind::Background) kind = QStringLiteral("Background line");
        if (kinds_[row] == ScriptLineKind::Dialogue) kind = QStringLiteral("Dialogue line");
        const QString findings = FindingsOf(index.row());
        // A plain line with no findings gets no tooltip at all.
        if (findings.isEmpty()) return kind.isEmpty() ? QVariant() : QVariant(kind);
        return kind.isEmpty() ? findings : kind + QLatin1Char('\n') + findings;
    }
    case Qt::DecorationRole:
        if (found.empty()) return {};
        return QApplication::style()->standardIcon(error ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxWarning);
    case Qt::ForegroundRole:
        // Commands stand out from the prose around them.
        if (kinds_[row] == ScriptLineKind::Background) return QBrush(QColor(0x1A, 0x5F, 0xB4));
        if (kinds_[row] == ScriptLineKind::Dialogue) return QBrush(QColor(0x26, 0x7D, 0x2E));
        return {};
    case Qt::BackgroundRole:
        if (found.empty()) return {};
        // Rows with an error get one tint; rows with only warnings get another.
        return QBrush(error ? QColor(0xFF, 0xE0, 0xE0) : QColor(0xFF, 0xF4, 0xD0));
    case KindRole:
        return static_cast<int>(kinds_[row]);
    default:
        return {};
    }
}

}  // namespace pellomir
