#include "skin/skinmessagebox.h"

#include "skin/gdiplusbitmap.h"
#include "skin/memdc.h"
#include "skin/picturebutton.h"
#include "skin/pictures.h"
#include "skin/skintext.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace {

const QSize kBoxSize(256, 112);
const QColor kTitleColour(0xFF, 0xFF, 0xFF);
const QColor kTextColour(0xFF, 0xEC, 0xF7);

int s_nextAnswer = 0;
QString s_lastTitle;
QString s_lastText;

QString defaultTitle()
{
    return QStringLiteral("温馨提示");
}

} // namespace

SkinMessageBox::SkinMessageBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_title(defaultTitle())
{
    setModal(true);
    setFixedSize(kBoxSize);
    m_close = new PictureButton(this);
    m_close->setObjectName(QStringLiteral("1001"));
    m_ok = new PictureButton(this);
    m_ok->setObjectName(QStringLiteral("1"));
    m_cancel = new PictureButton(this);
    m_cancel->setObjectName(QStringLiteral("2"));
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

void SkinMessageBox::setNextAnswer(int answer)
{
    s_nextAnswer = answer;
}

QString SkinMessageBox::lastTitle()
{
    return s_lastTitle;
}

QString SkinMessageBox::lastText()
{
    return s_lastText;
}

int SkinMessageBox::doModal()
{
    s_lastTitle = m_title;
    s_lastText = m_text;
    if (s_nextAnswer != 0) {
        const int answer = s_nextAnswer;
        s_nextAnswer = 0;
        return answer;
    }
    initDialog();
    return exec();
}

void SkinMessageBox::initDialog()
{
    setWindowTitle(m_title);
    const int w = width();
    const int h = height();
    // The close button reaches 3 pixels past the right edge, as the skin was drawn for.
    m_close->setGeometry(w - 25, 10, 28, 26);
    m_close->loadStateImages(Pictures::MessageBoxClose, Pictures::MessageBoxClose,
                             Pictures::MessageBoxClose);
    m_ok->setGeometry(45, h - 45, 82, 34);
    m_ok->loadStateImages(Pictures::MessageBoxOkNormal, Pictures::MessageBoxOkLit,
                          Pictures::MessageBoxOkLit);
    m_cancel->setGeometry(137, h - 45, 82, 34);
    m_cancel->loadStateImages(Pictures::MessageBoxCancelNormal, Pictures::MessageBoxCancelLit,
                              Pictures::MessageBoxCancelLit);
    m_background = loadPngImage(Pictures::MessageBoxBackground);
    centre();
}

void SkinMessageBox::centre()
{
    QRect area;
    if (QWidget* owner = parentWidget()) {
        area = owner->window()->frameGeometry();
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
    QPainter target(this);
    CMyMemDC memdc(&target, rect());
    QPainter* p = memdc.painter();
    if (m_background)
        p->drawImage(QPoint(0, 0), *m_background);
    p->setRenderHint(QPainter::TextAntialiasing);
    SkinText::draw(*p, kTitleBox, m_title, SkinText::arialFont(13, true), kTitleColour);
    SkinText::draw(*p, kTextBox, m_text, SkinText::arialFont(11, false), kTextColour);
}

void SkinMessageBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    raise();
    activateWindow();
}

void SkinMessageBox::mousePressEvent(QMouseEvent* event)
{
    // Any point that is not a button works as a caption.
    if (event->button() == Qt::LeftButton) {
        if (windowHandle() && windowHandle()->startSystemMove())
            return;
        m_dragging = true;
        m_dragOffset = event->globalPosition().toPoint() - pos();
        return;
    }
    QDialog::mousePressEvent(event);
}

void SkinMessageBox::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        move(event->globalPosition().toPoint() - m_dragOffset);
    QDialog::mouseMoveEvent(event);
}

void SkinMessageBox::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

void SkinMessageBox::accept()
{
    done(IDOK);
}

void SkinMessageBox::reject()
{
    done(IDCANCEL);
}
