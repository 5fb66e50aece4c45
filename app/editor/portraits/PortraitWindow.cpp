#include "app/editor/portraits/PortraitWindow.h"

#include <QAbstractListModel>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPen>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QSlider>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <optional>
#include <utility>

#include "app/editor/base/EditorScene.h"
#include "app/editor/base/ErrorBox.h"
#include "app/editor/portraits/PortraitPictures.h"
#include "platform/StrToInt.h"
#include "scenario/Characters.h"

namespace pellomir {

namespace {

const QString kGeometryKey = QStringLiteral("PortraitBrowser/geometry");
const QString kHeightKey = QStringLiteral("PortraitBrowser/height");

// Around the picture in a cell, and between the picture and the text.
constexpr int kMargin = 4;
// Cells are at least this wide, so that an item's text has room at the smallest height.
constexpr int kLeastPictureWidth = 72;

// Around the window's controls: little, so that the window is narrow where it must be.
constexpr int kWindowMargin = 2;
// Full-width characters the filter box shows whole (an NPC's name, or its id and name).
constexpr int kFilterCharacters = 12;

// The filter box's width for kFilterCharacters full-width characters beside its clear button: the
// text, the margins Qt's line edit keeps inside its frame, the frame, and the button.
int FilterBoxWidth(const QLineEdit& box)
{
    const int text = box.fontMetrics().horizontalAdvance(QString(kFilterCharacters, QChar(0xFF2D)));
    const int frame = 2 * box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &box);
    const int clearButton = box.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &box) + 6;
    const QMargins margins = box.textMargins();
    return text + frame + clearButton + margins.left() + margins.right() + 2 * 2 + 6;
}

QSize CellSize(int height, const QFontMetrics& metrics)
{
    return {std::max(height, kLeastPictureWidth) + 2 * kMargin, height + 3 * kMargin + metrics.height()};
}

// The grid: arrows, Home/End and Page Up/Down move the choice as a list view does; Enter and the
// typed digits and letters and Ctrl+wheel are handed to the window.
class PortraitGrid final : public QListView {
public:
    using QListView::QListView;

    std::function<void(int)> typedNumber;
    std::function<void(const QString&)> typedText;
    std::function<void()> confirmed;
    std::function<void(int)> zoomed;

    void keyboardSearch(const QString& search) override
    {
        // Digits typed in quick succession make one number, as a list's typed search does.
        const bool digits = !search.isEmpty() && std::all_of(search.begin(), search.end(), [](QChar c) {
            return c >= u'0' && c <= u'9';
        });
        if (!digits) {
            digits_.clear();
            if (typedText) typedText(search);
            return;
        }
        if (!typing_.isValid() || typing_.elapsed() > QApplication::keyboardInputInterval()) digits_.clear();
        typing_.start();
        digits_ += search;
        if (digits_.size() > 9) digits_ = search;
        if (typedNumber) typedNumber(digits_.toInt());
    }

protected:
    // A page is the rows of cells the grid shows whole, the choice keeping its column.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        if (action != MovePageUp && action != MovePageDown) return QListView::moveCursor(action, modifiers);
        const int count = model() ? model()->rowCount(rootIndex()) : 0;
        if (count == 0) return {};
        const QSize cell = gridSize();
        const int columns = std::max(1, viewport()->width() / std::max(1, cell.width()));
        const int rows = std::max(1, viewport()->height() / std::max(1, cell.height()));
        const int current = currentIndex().isValid() ? currentIndex().row() : 0;
        int target = current + (action == MovePageDown ? 1 : -1) * rows * columns;
        // Past the end, the last row's cell in the same column (or the last cell).
        while (target >= count) target -= columns;
        if (target < 0) target = action == MovePageDown ? count - 1 : current % columns;
        return model()->index(std::max(target, 0), 0, rootIndex());
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && confirmed) {
            confirmed();
            event->accept();
            return;
        }
        QListView::keyPressEvent(event);
    }

    void wheelEvent(QWheelEvent* event) override
    {
        if (!(event->modifiers() & Qt::ControlModifier)) {
            QListView::wheelEvent(event);
            return;
        }
        // Notches of 120; a touchpad's smaller turns add up to them.
        wheel_ += event->angleDelta().y();
        const int notches = wheel_ / 120;
        wheel_ -= notches * 120;
        if (notches != 0 && zoomed) zoomed(notches);
        event->accept();
    }

private:
    QString digits_;
    QElapsedTimer typing_;
    int wheel_ = 0;
};

// A cell: the picture standing on the bottom of a square as high as the pictures, the item's
// text centred under it, on the view's selection colour when selected.
class PortraitCellDelegate final : public QStyledItemDelegate {
public:
    PortraitCellDelegate(const PortraitPictures& pictures, QObject* parent)
        : QStyledItemDelegate(parent), pictures_(pictures)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return CellSize(pictures_.Height(), option.fontMetrics);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        // The style's background (hover and the like); the selection is drawn here, behind the
        // text and around the picture.
        cell.state &= ~QStyle::State_Selected;
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, widget);

        const int height = pictures_.Height();
        const QRect box(option.rect.left() + (option.rect.width() - height) / 2, option.rect.top() + kMargin, height,
                        height);
        const QImage picture = index.data(Qt::DecorationRole).value<QImage>();
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        if (!picture.isNull()) {
            QRect target(QPoint(), picture.size());
            target.moveCenter(box.center());
            target.moveBottom(box.bottom());
            painter->drawImage(target.topLeft(), picture);
            // The chosen portrait framed in the selection colour, to be found at a glance.
            if (selected) {
                painter->setPen(QPen(option.palette.color(group, QPalette::Highlight), 2));
                painter->drawRect(target.adjusted(-1, -1, 0, 0));
            }
        }

        // The caption may take the cell's whole width: only what the cell cannot hold is cut.
        const QRect textBox(option.rect.left() + 1, box.bottom() + 1 + kMargin, option.rect.width() - 2,
                            option.fontMetrics.height());
        const QString text = option.fontMetrics.elidedText(cell.text, Qt::ElideRight, textBox.width());
        if (selected) {
            QRect behind = option.fontMetrics.boundingRect(textBox, Qt::AlignHCenter | Qt::AlignVCenter, text);
            painter->fillRect(behind.adjusted(-2, 0, 2, 0), option.palette.brush(group, QPalette::Highlight));
        }
        painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(option.font);
        painter->drawText(textBox, Qt::AlignHCenter | Qt::AlignVCenter, text);

        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            focus.backgroundColor = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
    }

private:
    const PortraitPictures& pictures_;
};

// The cells whose text holds what the filter box holds, compared as a writer reads them: without
// regard to letter case or to full-width and half-width forms (an NPC's name may write its
// number in full-width digits, the id in ASCII ones).
class TextFilter final : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void SetText(const QString& text)
    {
        folded_ = Folded(text);
        invalidateRowsFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        if (folded_.isEmpty()) return true;
        const QString text = sourceModel()->index(row, 0, parent).data(Qt::DisplayRole).toString();
        return Folded(text).contains(folded_);
    }

private:
    static QString Folded(const QString& text) { return text.normalized(QString::NormalizationForm_KC).toCaseFolded(); }

    QString folded_;
};

}  // namespace

// The image list's items as the grid shows them: the text (also what assistive technology reads),
// the picture once made, and the number typed to reach the item (the image number: the index for
// a player character, the id for the NPC entry).
class PortraitGridModel final : public QAbstractListModel {
public:
    static constexpr int NumberRole = Qt::UserRole + 1;

    PortraitGridModel(PortraitPictures& pictures, QObject* parent) : QAbstractListModel(parent), pictures_(pictures) {}

    void Reset(const ImageItems& items, bool npc)
    {
        beginResetModel();
        items_ = items;
        numbers_.assign(items_.size(), -1);
        for (size_t row = 0; row < items_.size(); ++row) {
            int32_t number = static_cast<int32_t>(row);
            if (npc) {
                const std::string& text = items_[row].text;
                if (!TryStrToInt(std::string_view(text).substr(0, text.find('.')), number)) number = -1;
            }
            numbers_[row] = number;
        }
        endResetModel();
    }

    const TDtxImage* ImageAt(int row) const
    {
        return row >= 0 && static_cast<size_t>(row) < items_.size() ? items_[static_cast<size_t>(row)].image : nullptr;
    }

    void PictureMade(const TDtxImage* image)
    {
        // Items of the NPC entry may share a portrait.
        for (size_t row = 0; row < items_.size(); ++row)
            if (items_[row].image == image) {
                const QModelIndex cell = index(static_cast<int>(row));
                emit dataChanged(cell, cell, {Qt::DecorationRole});
            }
    }

    void PicturesDropped()
    {
        if (!items_.empty()) emit dataChanged(index(0), index(static_cast<int>(items_.size()) - 1), {Qt::DecorationRole});
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(items_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const ImageItem& item = items_[static_cast<size_t>(index.row())];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
        // The whole caption, for a cell too narrow to show it.
        case Qt::ToolTipRole: return QString::fromStdString(item.text);
        case Qt::DecorationRole: {
            if (item.image == nullptr) return {};
            const QImage picture = pictures_.Find(item.image);
            return picture.isNull() ? QVariant() : QVariant(picture);
        }
        case NumberRole: return numbers_[static_cast<size_t>(index.row())];
        default: return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    PortraitPictures& pictures_;
    ImageItems items_;
    std::vector<int> numbers_;
};

PortraitWindow::PortraitWindow(EditorScene& scene, const SlotGuard& guard, std::function<void()> showEditor,
                               QWidget* parent)
    : QWidget(parent, Qt::Window), scene_(scene), guard_(guard), showEditor_(std::move(showEditor)),
      pictures_(new PortraitPictures(kDefaultHeight, this)), model_(new PortraitGridModel(*pictures_, this)),
      shown_(new TextFilter(this)), askTimer_(new QTimer(this))
{
    setObjectName(QStringLiteral("frmPortraits"));
    shown_->setSourceModel(model_);

    auto* sizeLabel = new QLabel(QStringLiteral("Size:"), this);
    size_ = new QSlider(Qt::Horizontal, this);
    size_->setObjectName(QStringLiteral("sldPortraitSize"));
    size_->setRange(kLeastHeight, kMostHeight);
    size_->setSingleStep(kHeightStep);
    size_->setPageStep(4 * kHeightStep);
    size_->setTickInterval(2 * kHeightStep);
    size_->setTickPosition(QSlider::TicksBelow);
    // As wide as the window allows up to 200 pixels; narrow where the window is narrow.
    size_->setMinimumWidth(96);
    size_->setMaximumWidth(200);
    size_->setToolTip(QStringLiteral("The pictures' height (Ctrl+wheel over the portraits)"));
    sizeLabel->setBuddy(size_);
    filterLabel_ = new QLabel(QStringLiteral("Filter:"), this);
    filter_ = new QLineEdit(this);
    filter_->setObjectName(QStringLiteral("edPortraitFilter"));
    filter_->setPlaceholderText(QStringLiteral("id or name"));
    filter_->setClearButtonEnabled(true);
    filterLabel_->setBuddy(filter_);
    filter_->setMinimumWidth(FilterBoxWidth(*filter_));

    auto* grid = new PortraitGrid(this);
    grid_ = grid;
    grid_->setObjectName(QStringLiteral("lstPortraits"));
    grid_->setAccessibleName(QStringLiteral("Portraits"));
    grid_->setViewMode(QListView::IconMode);
    grid_->setMovement(QListView::Static);
    grid_->setResizeMode(QListView::Adjust);
    grid_->setFlow(QListView::LeftToRight);
    grid_->setWrapping(true);
    grid_->setUniformItemSizes(true);
    grid_->setSpacing(0);
    grid_->setDragEnabled(false);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    grid_->setModel(shown_);
    grid_->setItemDelegate(new PortraitCellDelegate(*pictures_, grid_));

    // The size on a row of its own, the filter (NPC entry only) under its label below it, so that
    // a narrow window beside the editor holds both; the box's width is fixed by what it must show,
    // never by what is typed into it.
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(sizeLabel);
    sizeRow->addWidget(size_, 1);
    sizeRow->addStretch(0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kWindowMargin, kWindowMargin, kWindowMargin, kWindowMargin);
    layout->addLayout(sizeRow);
    layout->addWidget(filterLabel_);
    layout->addWidget(filter_);
    layout->addWidget(grid_, 1);
    setTabOrder(grid_, filter_);
    setTabOrder(filter_, size_);

    // The scene's undo and redo, as in the editor window; the filter box undoes its own typing
    // while it has the focus.
    auto* undo = new QAction(QStringLiteral("Undo"), this);
    undo->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
    connect(undo, &QAction::triggered, this, [this] { guard_([this] { scene_.Undo(); }); });
    auto* redo = new QAction(QStringLiteral("Redo"), this);
    redo->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Shift+Z")), QKeySequence(QStringLiteral("Ctrl+Y"))});
    connect(redo, &QAction::triggered, this, [this] { guard_([this] { scene_.Redo(); }); });
    auto* close = new QAction(QStringLiteral("Close"), this);
    close->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)});
    connect(close, &QAction::triggered, this, &QWidget::close);
    for (QAction* action : {undo, redo, close}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }

    grid->typedNumber = [this](int number) { guard_([&] { SelectByNumber(number); }); };
    grid->typedText = [this](const QString& text) { guard_([&] { TypeIntoFilter(text); }); };
    grid->confirmed = [this] { guard_([this] { showEditor_(); }); };
    grid->zoomed = [this](int notches) { size_->setValue(size_->value() + notches * kHeightStep); };
    connect(grid_, &QListView::doubleClicked, this, [this] { guard_([this] { showEditor_(); }); });
    // A click on the cell already chosen (chosen in the image list, not drawn yet) draws it.
    connect(grid_, &QListView::clicked, this, [this](const QModelIndex& cell) {
        if (RowOf(cell) == scene_.ImageIndex()) guard_([this] { scene_.Redraw(); });
    });
    connect(grid_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { ChooseSelected(); });
    connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) { guard_([&] { Filter(text); }); });
    filter_->installEventFilter(this);
    grid_->viewport()->installEventFilter(this);
    connect(size_, &QSlider::valueChanged, this, [this](int height) { guard_([&] { HeightChanged(height); }); });
    connect(pictures_, &PortraitPictures::Made, model_, &PortraitGridModel::PictureMade);

    askTimer_->setSingleShot(true);
    askTimer_->setInterval(0);
    connect(askTimer_, &QTimer::timeout, this, [this] {
        // What goes wrong here costs pictures, never a message.
        try {
            AskForPictures();
        } catch (...) {
        }
    });
    connect(grid_->verticalScrollBar(), &QScrollBar::valueChanged, askTimer_, qOverload<>(&QTimer::start));

    connect(&scene_, &EditorScene::CharacterChanged, this, [this] { guard_([this] { Refill(); }); });
    connect(&scene_, &EditorScene::ImageChanged, this, [this] { guard_([this] { ShowChoice(); }); });

    const QSettings settings;
    const int height = std::clamp(settings.value(kHeightKey, kDefaultHeight).toInt(), kLeastHeight, kMostHeight);
    {
        const QSignalBlocker quiet(size_);
        size_->setValue(height);
    }
    pictures_->SetHeight(height);
    grid_->setGridSize(CellSize(height, grid_->fontMetrics()));

    resize(560, 520);
    placeRemembered_ = restoreGeometry(settings.value(kGeometryKey).toByteArray());
    Refill();
    grid_->setFocus();
}

PortraitWindow::~PortraitWindow()
{
    if (isVisible()) RememberPlace();
    // The children outlive this part of the object; none may call back into it meanwhile.
    scene_.disconnect(this);
    grid_->selectionModel()->disconnect(this);
    pictures_->disconnect(model_);
}

bool PortraitWindow::MakingPictures() const
{
    return (isVisible() && !painted_) || askTimer_->isActive() || pictures_->Making();
}

int PortraitWindow::PictureHeight() const
{
    return size_->value();
}

void PortraitWindow::SetPictureHeight(int height)
{
    size_->setValue(height);
}

void PortraitWindow::HeightChanged(int height)
{
    pictures_->SetHeight(height);
    model_->PicturesDropped();
    grid_->setGridSize(CellSize(height, grid_->fontMetrics()));
    const QModelIndex current = grid_->currentIndex();
    if (current.isValid()) grid_->scrollTo(current);
    QSettings().setValue(kHeightKey, height);
    askTimer_->start();
}

void PortraitWindow::Refill()
{
    const int chara = scene_.CharaIndex();
    const bool npc = chara >= 0 && static_cast<size_t>(chara) < Characters.size() && CharacterAt(chara).IsNpc();
    {
        const QScopedValueRollback following(following_, true);
        model_->Reset(scene_.Images(), npc);
        // The filter stays for the same character (an undo back to it), else it starts empty.
        if (chara != charaIndex_ || !npc) filter_->clear();
    }
    charaIndex_ = chara;
    filterLabel_->setVisible(npc);
    filter_->setVisible(npc);
    UpdateTitle();
    ShowChoice();
    askTimer_->start();
}

void PortraitWindow::UpdateTitle()
{
    const int chara = scene_.CharaIndex();
    if (chara >= 0 && static_cast<size_t>(chara) < Characters.size())
        setWindowTitle(QStringLiteral("Portraits: %1 — Pellomir").arg(QString::fromUtf8(CharacterAt(chara).item)));
    else
        setWindowTitle(QStringLiteral("Portraits — Pellomir"));
}

int PortraitWindow::RowOf(const QModelIndex& cell) const
{
    return cell.isValid() ? shown_->mapToSource(cell).row() : -1;
}

QModelIndex PortraitWindow::CellOf(int row) const
{
    return row >= 0 && row < model_->rowCount() ? shown_->mapFromSource(model_->index(row)) : QModelIndex();
}

void PortraitWindow::ShowChoice()
{
    const QScopedValueRollback following(following_, true);
    const QModelIndex cell = CellOf(scene_.ImageIndex());
    QItemSelectionModel& selection = *grid_->selectionModel();
    if (cell.isValid()) {
        selection.setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
        grid_->scrollTo(cell);
    } else {
        selection.clear();
    }
}

void PortraitWindow::ChooseSelected()
{
    if (following_) return;
    const QModelIndexList selected = grid_->selectionModel()->selectedIndexes();
    if (selected.size() != 1) return;
    const int row = RowOf(selected.first());
    if (row < 0 || row == scene_.ImageIndex()) return;
    guard_([&] { ChooseRow(row); });
}

void PortraitWindow::ChooseRow(int row)
{
    // The choice and the preview that shows it are one step, as a pasted line is.
    const EditorScene::StepGroup step(scene_, EditorScene::GroupKind::Image);
    scene_.ChooseImage(row);
    scene_.Redraw();
}

void PortraitWindow::SelectByNumber(int number)
{
    for (int i = 0; i < shown_->rowCount(); ++i) {
        const QModelIndex cell = shown_->index(i, 0);
        if (cell.data(PortraitGridModel::NumberRole).toInt() != number) continue;
        grid_->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
        grid_->scrollTo(cell);
        return;
    }
}

void PortraitWindow::TypeIntoFilter(const QString& text)
{
    // Letters typed over the NPC entry's grid go to its filter box.
    if (!filter_->isVisible() || text.trimmed().isEmpty() || !text.at(0).isPrint()) return;
    filter_->setFocus();
    filter_->insert(text);
}

void PortraitWindow::Filter(const QString& text)
{
    {
        // Cells that leave the grid move the view's current cell; that is no choice.
        const QScopedValueRollback following(following_, true);
        static_cast<TextFilter*>(shown_)->SetText(text);
    }
    ShowChoice();
    askTimer_->start();
}

void PortraitWindow::LeaveFilter()
{
    // Into the grid, on the chosen cell, else the first: which is chosen.
    grid_->setFocus();
    QItemSelectionModel& selection = *grid_->selectionModel();
    if (!selection.selectedIndexes().isEmpty() || shown_->rowCount() == 0) return;
    selection.setCurrentIndex(shown_->index(0, 0), QItemSelectionModel::ClearAndSelect);
}

bool PortraitWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The first paint of the grid comes before any picture is made: the window shows at once.
    if (watched == grid_->viewport() && event->type() == QEvent::Paint && !painted_) {
        painted_ = true;
        askTimer_->start();
    }
    if (watched == filter_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_PageDown) {
            LeaveFilter();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PortraitWindow::AskForPictures()
{
    if (!isVisible()) {
        pictures_->Want({}, {});
        return;
    }
    if (!painted_) return;
    const int count = shown_->rowCount();
    const QRect area = grid_->viewport()->rect();
    std::vector<const TDtxImage*> inView;
    int first = -1, last = -1;
    for (int i = 0; i < count; ++i) {
        if (!grid_->visualRect(shown_->index(i, 0)).intersects(area)) continue;
        inView.push_back(model_->ImageAt(RowOf(shown_->index(i, 0))));
        if (first < 0) first = i;
        last = i;
    }
    // Then the cells nearest to those in view, below and above in turn.
    std::vector<const TDtxImage*> nearby;
    if (first < 0) first = last = 0;
    for (int distance = 1; last + distance < count || first - distance >= 0; ++distance) {
        if (last + distance < count) nearby.push_back(model_->ImageAt(RowOf(shown_->index(last + distance, 0))));
        if (first - distance >= 0) nearby.push_back(model_->ImageAt(RowOf(shown_->index(first - distance, 0))));
    }
    pictures_->Want(inView, nearby);
}

void PortraitWindow::RememberPlace() const
{
    QSettings().setValue(kGeometryKey, saveGeometry());
}

void PortraitWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    askTimer_->start();
}

void PortraitWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    painted_ = false;
    RememberPlace();
    pictures_->Want({}, {});
}

void PortraitWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    askTimer_->start();
}

}  // namespace pellomir
