// The wallpaper's settings page in "Configure Desktop and Wallpaper".
import QtQuick 2.15
import QtQuick.Controls 2.15 as QQC2
import QtQuick.Layouts 1.15
import org.kde.kirigami 2.5 as Kirigami

Kirigami.FormLayout {
    id: root
    twinFormLayouts: parentLayout

    property string cfg_Scaling: "fit"
    property alias cfg_Calm: calmBox.checked
    property alias formLayout: root

    QQC2.ComboBox {
        id: scalingBox
        Kirigami.FormData.label: "Picture:"
        textRole: "text"
        valueRole: "value"
        model: [
            { text: "Fit: the whole picture, black around it", value: "fit" },
            { text: "Fill: the whole screen, the picture cut to it", value: "fill" },
            { text: "Whole pixels: every pixel a whole block, black around it (fit on screens under 1600 x 1200)", value: "integer" }
        ]
        Component.onCompleted: currentIndex = Math.max(0, indexOfValue(root.cfg_Scaling))
        onActivated: root.cfg_Scaling = currentValue
    }

    QQC2.CheckBox {
        id: calmBox
        Kirigami.FormData.label: "Pace:"
        text: "Calm: every frame shown twice as long"
    }

    QQC2.Label {
        Layout.maximumWidth: Kirigami.Units.gridUnit * 24
        wrapMode: Text.WordWrap
        text: "The animation flashes and changes colour quickly, at its own pace of 70 frames a second. "
            + "Calm shows the same frames at half that pace."
    }
}
