// The wallpaper: the program's own frames, drawn by the kestra1.wallpaper
// module, on black. While a window covers the whole of the screen (one in
// fullscreen on this desktop and activity) the picture is hidden: it can
// not be seen, and the program computes nothing until it can.
import QtQuick 2.15
import org.kde.taskmanager 0.1 as TaskManager
import kestra1.wallpaper 1.0

Item {
    id: root
    anchors.fill: parent

    // How many of the windows on this desktop are in fullscreen.
    property int fullscreenWindows: 0

    function countFullscreenWindows() {
        var count = 0;
        for (var i = 0; i < windowStates.count; ++i) {
            var window = windowStates.objectAt(i);
            if (window && window.coversScreen) {
                ++count;
            }
        }
        fullscreenWindows = count;
    }

    TaskManager.VirtualDesktopInfo { id: desktopInfo }
    TaskManager.ActivityInfo { id: activityInfo }
    TaskManager.TasksModel {
        id: windows
        sortMode: TaskManager.TasksModel.SortDisabled
        groupMode: TaskManager.TasksModel.GroupDisabled
        virtualDesktop: desktopInfo.currentDesktop
        activity: activityInfo.currentActivity
        filterByVirtualDesktop: true
        filterByActivity: true
    }
    Instantiator {
        id: windowStates
        model: windows
        delegate: QtObject {
            readonly property bool coversScreen: model.IsFullScreen === true && model.IsMinimized !== true
            onCoversScreenChanged: root.countFullscreenWindows()
        }
        onObjectAdded: root.countFullscreenWindows()
        onObjectRemoved: root.countFullscreenWindows()
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }
    Kestra1Picture {
        anchors.fill: parent
        visible: root.fullscreenWindows === 0
        scaling: wallpaper.configuration.Scaling
        calm: wallpaper.configuration.Calm
    }
}
