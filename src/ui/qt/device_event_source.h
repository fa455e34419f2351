#pragma once

#include <QObject>
#include <QString>

namespace tolvane::ui::qt {

// Where the window hears of USB devices coming and going: an event type (0x8000 arrival,
// 0x8004 removal, others passed on as they come) and the device's interface name. The udev
// monitor is one source; tests emit their own events.
class DeviceEventSource : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 signals:
  void deviceChanged(quint32 eventType, const QString& interfaceName);
};

}  // namespace tolvane::ui::qt
