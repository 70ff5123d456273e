#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QString>
#include <QTableView>
#include <QTest>
#include <QWidget>

// Drives controls as a user does: keys on the focused control, clicks where
// the control shows what is clicked. A control the user could not reach fails
// the test. The control's window must be shown.

// Gives the window of a shown control the keyboard, as a click on it would.
inline void activateWindowOf(QWidget* control) {
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->isVisible()) << control->objectName().toStdString() << " is not shown";
    QWidget* window = control->window();
    // Asked of the application: a window counts itself active while a
    // closed drop-down list of its own still holds the activation.
    if (QApplication::activeWindow() == window) return;
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }))
        << "its window does not become active";
}

// Focuses a combo box and opens its list with F4.
inline void openList(QComboBox* box) {
    ASSERT_NO_FATAL_FAILURE(activateWindowOf(box));
    ASSERT_TRUE(box->isEnabled()) << box->objectName().toStdString() << " is disabled";
    box->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(box->hasFocus()) << box->objectName().toStdString() << " takes no focus";
    QTest::keyClick(box, Qt::Key_F4);
    ASSERT_TRUE(box->view()->isVisible())
        << "F4 opens no list on " << box->objectName().toStdString();
}

// Moves to an entry of the open list with Home and Down.
inline void highlightEntry(QComboBox* box, int index) {
    ASSERT_TRUE(index >= 0 && index < box->count())
        << box->objectName().toStdString() << " has no entry " << index;
    QAbstractItemView* list = box->view();
    ASSERT_TRUE(list->isVisible())
        << "the list of " << box->objectName().toStdString() << " is not open";
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentIndex().row(), index)
        << "entry " << index << " of " << box->objectName().toStdString()
        << " cannot be reached with the keys";
}

// Chooses an entry: opens the list, moves to the entry and presses Enter.
// Unlike Up/Down on the closed box this reports the choice (activated) also
// when the entry shown is chosen again.
inline void chooseEntry(QComboBox* box, int index) {
    ASSERT_NO_FATAL_FAILURE(openList(box));
    ASSERT_NO_FATAL_FAILURE(highlightEntry(box, index));
    QTest::keyClick(box->view(), Qt::Key_Return);
    ASSERT_FALSE(box->view()->isVisible())
        << "Enter leaves the list of " << box->objectName().toStdString() << " open";
}

// Chooses the entry that shows exactly this text.
inline void chooseEntry(QComboBox* box, const QString& text) {
    ASSERT_NE(box, nullptr);
    const int index = box->findText(text, Qt::MatchExactly);
    ASSERT_GE(index, 0) << box->objectName().toStdString() << " has no entry "
                        << text.toStdString();
    chooseEntry(box, index);
}

// Clicks the middle of a column's title.
inline void clickColumnTitle(QTableView* grid, int column) {
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->isVisible()) << grid->objectName().toStdString() << " is not shown";
    QHeaderView* header = grid->horizontalHeader();
    ASSERT_TRUE(header->isVisible()) << grid->objectName().toStdString() << " shows no titles";
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    ASSERT_TRUE(header->sectionSize(column) > 0 && x >= 0 && x < header->viewport()->width())
        << "the title of column " << column << " is not in view";
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}
