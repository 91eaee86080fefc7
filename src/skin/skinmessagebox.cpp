/*
 * Creates the three picture buttons in the constructor and leaves layout, pictures and position to
 * prepare(), which ask() and present() both run just before the box appears. The setters therefore
 * belong before those two calls: they store values or resize the box, but lay nothing out again.
 * Clicks end in accept() or reject(), both of which call done(), and the result code set there is
 * what ask() and answer() translate into an Answer.
 */
#include "skin/skinmessagebox.h"

#include "res/strings.h"
#include "skin/controlmap.h"
#include "skin/picturebutton.h"
#include "skin/pictures.h"
#include "skin/skintext.h"
#include "skin/windowdrag.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace {

const QSize kBoxSize(256, 112);
const QColor kTitleColour(0xFF, 0xFF, 0xFF);
const QColor kTextColour(0xFF, 0xEC, 0xF7);
// The input line's selection: the skin's gold under dark letters.
const QColor kSelectionColour(0xD6, 0xAE, 0x5C);
const QColor kSelectedTextColour(0x1A, 0x12, 0x08);

// The box owns the button as its Qt parent, so nothing here deletes it. Setting the name also
// makes PictureButton report the change to ControlMap.
PictureButton* makeButton(QWidget* box, const QString& name, const QString& accessibleName)
{
    auto* button = new PictureButton(box);
    button->setObjectName(name);
    button->setAccessibleName(accessibleName);
    return button;
}

} // namespace

SkinMessageBox::SkinMessageBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_title(Texts::noticeTitle())
{
    setObjectName(QStringLiteral("skinMessageBox"));
    ControlMap::attach(this);
    setModal(true);
    setFixedSize(kBoxSize);
    m_close = makeButton(this, QStringLiteral("closeButton"), Texts::closeButtonName());
    m_ok = makeButton(this, QStringLiteral("okButton"), Texts::okButtonName());
    m_cancel = makeButton(this, QStringLiteral("cancelButton"), Texts::cancelButtonName());
    // Any point that is not a button works as a caption.
    new WindowDrag(this, this);
    // Enter means OK, whichever button has the focus.
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &SkinMessageBox::accept);
    connect(m_cancel, &QPushButton::clicked, this, &SkinMessageBox::reject);
    connect(m_close, &QPushButton::clicked, this, &SkinMessageBox::reject);
}

SkinMessageBox::~SkinMessageBox() = default;

void SkinMessageBox::setTexts(const QString& title, const QString& text)
{
    m_title = title;
    m_text = text;
}

// The first call creates the line and enlarges the box; later calls only replace and reselect the
// text. Call it before prepare(), which takes the button row from the box height and picks the
// background by whether the line exists.
void SkinMessageBox::setInput(const QString& text)
{
    if (!m_input) {
        m_input = new QLineEdit(this);
        m_input->setObjectName(QStringLiteral("inputLine"));
        // Drawn by the well in the box's picture: the line itself shows only its text.
        m_input->setFrame(false);
        m_input->setAttribute(Qt::WA_TranslucentBackground);
        m_input->setFont(SkinText::arialFont(12, false));
        QPalette palette = m_input->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, kTextColour);
        palette.setColor(QPalette::Highlight, kSelectionColour);
        palette.setColor(QPalette::HighlightedText, kSelectedTextColour);
        m_input->setPalette(palette);
        setFixedSize(kInputBoxSize);
    }
    m_input->setText(text);
    m_input->selectAll();
}

QString SkinMessageBox::inputText() const
{
    return m_input ? m_input->text() : QString();
}

SkinMessageBox::Answer SkinMessageBox::ask()
{
    prepare();
    return exec() == QDialog::Accepted ? Answer::Ok : Answer::Cancel;
}

// The box is still modal, through setModal() in the constructor, although control returns to the
// caller at once.
void SkinMessageBox::present()
{
    prepare();
    show();
}

void SkinMessageBox::prepare()
{
    setWindowTitle(m_title);
    // How another process tells the box from other windows of its title.
    setWindowRole(objectName());
    // Read here because setInput() may have made the box taller: the button row starts at 112 - 45
    // = 67 in the plain box and at 140 - 45 = 95 with the input line.
    const int w = width();
    const int h = height();
    // The close button reaches 3 pixels past the right edge, as the skin was drawn for.
    m_close->setGeometry(w - 25, 10, 28, 26);
    // One picture serves all three states, yet hovering still shows, because PictureButton
    // brightens its hover face.
    m_close->loadStateImages(Pictures::MessageBoxClose, Pictures::MessageBoxClose,
                             Pictures::MessageBoxClose);
    // Alone, OK takes the middle.
    const bool okOnly = m_buttons == Buttons::OkOnly;
    // Centred, the left edge is (256 - 82) / 2 = 87.
    m_ok->setGeometry(okOnly ? (w - 82) / 2 : 45, h - 45, 82, 34);
    m_ok->loadStateImages(Pictures::MessageBoxOkNormal, Pictures::MessageBoxOkLit,
                          Pictures::MessageBoxOkLit);
    m_cancel->setGeometry(137, h - 45, 82, 34);
    m_cancel->loadStateImages(Pictures::MessageBoxCancelNormal, Pictures::MessageBoxCancelLit,
                              Pictures::MessageBoxCancelLit);
    // Set in both cases, so a box shown again with other buttons gets Cancel back.
    m_cancel->setVisible(!okOnly);
    m_background =
        loadPicture(m_input ? Pictures::MessageBoxInputBackground : Pictures::MessageBoxBackground);
    if (m_input) {
        m_input->setGeometry(kInputLine);
        m_input->setFocus();
    }
    centre();
}

// Half the difference in size goes on each side: over an 800 x 600 window at (100, 100) the plain
// box lands at (372, 344). If no screen is found, the area stays invalid and the box is not moved.
void SkinMessageBox::centre()
{
    QRect area;
    if (QWidget* owner = parentWidget()) {
        QWidget* window = owner->window();
        // A window inside another program's window (the game window) has its place in that one.
        const bool embedded = window->windowHandle() && window->windowHandle()->parent();
        // An embedded window's own geometry is relative to its foreign parent, so its corner is
        // mapped to screen coordinates, which move() needs here.
        area = embedded ? QRect(window->mapToGlobal(QPoint(0, 0)), window->size())
                        : window->frameGeometry();
    } else {
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            area = screen->availableGeometry();
    }
    if (area.isValid())
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void SkinMessageBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_background);
    painter.setRenderHint(QPainter::TextAntialiasing);
    SkinText::draw(painter, kTitleBox, m_title, SkinText::arialFont(13, true), kTitleColour);
    SkinText::draw(painter, kTextBox, m_text, SkinText::arialFont(11, false), kTextColour);
}

void SkinMessageBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    raise();
    activateWindow();
}

void SkinMessageBox::accept()
{
    done(QDialog::Accepted);
}

// QDialog sends Esc and window close requests here as well, so they follow the same rule as the
// Cancel and close buttons.
void SkinMessageBox::reject()
{
    // With OK alone, closing the box is as good as OK.
    done(m_buttons == Buttons::OkOnly ? QDialog::Accepted : QDialog::Rejected);
}

// Each question gets a new box that lives on the stack until ask() returns.
Asker skinBoxAsker()
{
    return [](QWidget* over, const QString& title, const QString& text) {
        SkinMessageBox box(over);
        box.setTexts(title, text);
        return box.ask();
    };
}
