#pragma once

#include <QFont>
#include <QImage>
#include <QPointF>
#include <QString>

#include <array>

// The faces of the labelled title-bar buttons: a rounded dark plate with a gold frame, an icon, a
// Chinese label and, on two of them, the name of the button's key, centred together on the plate.
// The skin generator draws the committed pictures with draw(). The client shows those pictures
// as they are, and makes a face of its own only for a key the player moved (pictures()): the
// plate again, the committed pictures' icon and label moved to their new place, and the key.
namespace LabelFaces {

enum class Icon
{
    Server,
    Refresh,
    Trash,
    Key,
    Expand
};

struct Face
{
    int normal, hover, pressed; // the pictures (Pictures::PictureId); pressed shows the normal face
    int width;                  // the picture's width; every face is kHeight high
    int plateWidth;             // where the button is narrower than its picture: transparent beyond
    Icon icon;
    const char16_t* label;
    const char16_t* key; // the key the committed pictures name; empty: the face names none
    // The committed pictures' layout, in 1x pixels: the label's width in its font, and where the
    // icon begins. The generator fails when its drawing disagrees.
    int labelWidth;
    int contentLeft;
};

inline constexpr int kHeight = 24;

// Each plate keeps clear of its neighbours at the title bar's places: the full-screen button is
// laid out 85 pixels wide, one less than its picture, and the clear-cache button starts 74 pixels
// into the refresh button, so the refresh plate ends one column before that.
inline constexpr Face kFaces[] = {
    {211, 212, 231, 59, 59, Icon::Server, u"选服", u"", 24, 10},
    {223, 215, 233, 97, 97, Icon::Key, u"老板键", u"F10", 36, 13},
    {224, 214, 234, 86, 85, Icon::Expand, u"全屏", u"F11", 24, 13},
    {226, 219, 236, 78, 73, Icon::Refresh, u"刷新", u"", 24, 17},
    {252, 253, 261, 78, 78, Icon::Trash, u"清除缓存", u"", 48, 7},
};

// The face whose normal picture is `normalPicture`; null when none is.
const Face* faceOf(int normalPicture);

// The skin's two typefaces: Noto Sans CJK SC for Chinese, the URW serif P052 for Latin letters.
QFont cjkFont(int pixelSize, QFont::Weight weight = QFont::Medium);
QFont serifFont(int pixelSize, QFont::Weight weight = QFont::Bold);
// Whether this machine has the key's typeface, P052 (Debian's fonts-urw-base35). Without it the
// font system's nearest bold serif names the key, measured and fitted the same way.
bool hasKeyFont();

// The key's lettering: kKeySize pixels where the plate has room, else smaller down to
// kMinKeySize; a name still too long loses its leading parts to an ellipsis ("…+A" for
// Ctrl+Shift+A), and a single part too long is cut at its left. So it always stays on the plate,
// between margins of kPlateMargin; the tooltip names the whole key.
inline constexpr int kKeySize = 10;
inline constexpr int kMinKeySize = 8;
inline constexpr int kPlateMargin = 7;

// Where the key's text goes on a face naming `key`: its font, text (perhaps shortened) and
// baseline origin, in the picture's 1x pixels; and where icon and label then begin.
struct KeyText
{
    QFont font;
    QString text;
    QPointF origin;
    qreal contentLeft = 0;
};
KeyText keyText(const Face& face, const QString& key);

// The face naming `key` (empty: no key), lit when `hover`, drawn `scale` times as fine (1, or 2 for
// the @2x pictures) with that device pixel ratio.
QImage draw(const Face& face, const QString& key, bool hover, int scale);

// A committed picture of `face` (its normal or hover one, as loadPicture() gives it, 1x or 2x)
// made to name `key` instead: the same plate, its own icon and label moved to where `key` puts
// them, and `key` in the serif. Only the key's lettering needs a font.
QImage renamed(const QImage& committed, const Face& face, const QString& key, bool hover);

// Normal, hover and pressed pictures of `face` naming `key`, for a screen of `devicePixelRatio`
// (the scale loadPicture() takes): the committed pictures when `key` is the one they name, else
// those pictures renamed().
std::array<QImage, 3> pictures(const Face& face, const QString& key, qreal devicePixelRatio);

} // namespace LabelFaces
