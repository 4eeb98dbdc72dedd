#include "DeferredIcon.h"

#include <memory>
#include <utility>

#include <QIconEngine>
#include <QPainter>

namespace {

// The real icon and how to make it, shared by every copy of one deferred icon (Qt
// clones the engine when an icon is detached).
struct TDeferred {
    std::function<QIcon()> Make;  // empty once the icon is made
    QSize Size;
    QIcon Icon;

    const QIcon &Real()
    {
        if (Make)
            Icon = std::exchange(Make, nullptr)();
        return Icon;
    }
};

class TDeferredIconEngine : public QIconEngine {
public:
    explicit TDeferredIconEngine(std::shared_ptr<TDeferred> deferred) : FDeferred(std::move(deferred)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        FDeferred->Real().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    // As an icon made of one square picture answers: that size, scaled down to fit.
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        if (!FDeferred->Size.isValid())
            return FDeferred->Real().actualSize(size, mode, state);
        QSize actual = FDeferred->Size;
        if (actual.width() > size.width() || actual.height() > size.height())
            actual.scale(size, Qt::KeepAspectRatio);
        return actual;
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return FDeferred->Real().pixmap(size, 1.0, mode, state);
    }

    // size is in device pixels here; the real icon takes it in logical ones.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        if (scale <= 0)
            scale = 1.0;
        return FDeferred->Real().pixmap(size / scale, scale, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return FDeferred->Real().availableSizes(mode, state);
    }

    QString iconName() override { return FDeferred->Real().name(); }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("TDeferredIconEngine"); }
    QIconEngine *clone() const override { return new TDeferredIconEngine(FDeferred); }

private:
    std::shared_ptr<TDeferred> FDeferred;
};

}  // namespace

QIcon DeferredIcon(std::function<QIcon()> make, QSize size)
{
    auto deferred = std::make_shared<TDeferred>();
    deferred->Make = std::move(make);
    deferred->Size = size;
    return QIcon(new TDeferredIconEngine(std::move(deferred)));
}
