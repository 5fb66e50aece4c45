// The portrait browser's window: every item of the scene's image list as a cell of a grid, the
// portrait drawn as the preview draws it at a height the writer chooses (a slider and Ctrl+wheel)
// with the item's text under it, and for the NPC entry a filter box that narrows the cells by id
// or name. Choosing a cell (a click, the arrow keys, Home/End, Page Up/Down, typing a number)
// chooses that image in the scene and redraws the preview, one undo step; the grid follows the
// scene (a new character refills it, the selection follows the image choice from anywhere).
//
// The window changes the scene only through its operations, each slot inside the window's one
// SlotGuard. Its pictures are made while it is idle, those in view first (PortraitPictures).
#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QSlider;
class QSortFilterProxyModel;
class QTimer;

namespace pellomir {

class EditorScene;
class PortraitGridModel;
class PortraitPictures;
class SlotGuard;

class PortraitWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLeastHeight = 48;
    static constexpr int kMostHeight = 240;
    static constexpr int kDefaultHeight = 120;
    static constexpr int kHeightStep = 12;  // a notch of the wheel, a step of the slider

    // `showEditor` brings the editor window to the front (Enter, a double-click).
    PortraitWindow(EditorScene& scene, const SlotGuard& guard, std::function<void()> showEditor,
                   QWidget* parent = nullptr);
    ~PortraitWindow() override;

    // Whether the window found a place of its own remembered from an earlier run.
    bool PlaceRemembered() const { return placeRemembered_; }

    // The pictures' height in pixels.
    int PictureHeight() const;
    void SetPictureHeight(int height);

    // Whether pictures of cells are still to be made (or the grid still to be painted first).
    bool MakingPictures() const;

    QListView& Grid() const { return *grid_; }
    QLineEdit& FilterBox() const { return *filter_; }
    PortraitPictures& Pictures() const { return *pictures_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Refill();
    void ShowChoice();
    void ChooseSelected();
    void ChooseRow(int row);
    void SelectByNumber(int number);
    void Filter(const QString& text);
    void TypeIntoFilter(const QString& text);
    void LeaveFilter();
    void HeightChanged(int height);
    void AskForPictures();
    void RememberPlace() const;
    void UpdateTitle();
    // The image list's row of a cell of the grid, and back (-1 / invalid when there is none).
    int RowOf(const QModelIndex& cell) const;
    QModelIndex CellOf(int row) const;

    EditorScene& scene_;
    const SlotGuard& guard_;
    std::function<void()> showEditor_;
    PortraitPictures* pictures_;
    PortraitGridModel* model_;
    QSortFilterProxyModel* shown_;
    QListView* grid_;
    QSlider* size_;
    QLabel* filterLabel_;
    QLineEdit* filter_;
    QTimer* askTimer_;
    int charaIndex_ = -1;
    // Set while the grid is moved to follow the scene, so that only a person's choice chooses.
    bool following_ = false;
    bool placeRemembered_ = false;
    bool painted_ = false;  // the grid painted since the window was shown
};

}  // namespace pellomir
