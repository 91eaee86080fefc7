#pragma once

#include <QString>
#include <QWebEngineView>

class QWebEngineProfile;

// The view that shows the game page. Its owner navigates it once and afterwards only moves it,
// reloads it and deletes it. Pages never open windows of their own: such a request is cancelled
// and its address goes to the user's browser. Every click inside a link, in any frame, writes
// "单击事件:<address>\r\n" to the debug sink; a link without an address writes an empty one.
//
// The click observer runs in a script world of its own, so the page's scripts can neither see
// it nor reach the channel it reports through.
class CMyHtmlView final : public QWebEngineView
{
    Q_OBJECT

public:
    // `profile`: the browser profile to use; the client's shared one when null.
    explicit CMyHtmlView(QWidget* parent = nullptr, QWebEngineProfile* profile = nullptr);
    ~CMyHtmlView() override;

    // Starts loading `url` (possibly empty).
    void Navigate(const QString& url);

    // Reloads the current page.
    void Refresh();

    // The script world the click observer runs in.
    static constexpr quint32 kObserverWorld = 0x636c6b; // any world above the main one is isolated

signals:
    // A click inside a link was reported; `href` is what went to the debug sink.
    void linkClicked(const QString& href);

protected:
    bool event(QEvent* event) override;

private:
    class Page;

    void OnNewWindow(const QString& url);
    void OnDocumentClick(const QString& href);
};
