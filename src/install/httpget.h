#pragma once

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// One GET of a short text answer. It starts on construction and emits finished() once, from the
// event loop, also when the address is not one it can fetch. The text is the answer's first 1023
// bytes as local 8-bit text; empty when the request fails in any way or the server answers with
// status 400 or above, or after 30 s without an answer.
class HttpGet final : public QObject
{
    Q_OBJECT

public:
    explicit HttpGet(const QString& url, QObject* parent = nullptr);
    ~HttpGet() override;

    bool isFinished() const { return m_finished; }
    const QString& text() const { return m_text; }

signals:
    void finished(const QString& text);

private:
    void finish(QNetworkReply* reply);

    QNetworkAccessManager* m_manager = nullptr;
    QString m_text;
    bool m_finished = false;
};
