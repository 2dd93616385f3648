// The wallpaper: the program's own frames, drawn by the kestra1.wallpaper
// module, on black.
import QtQuick 2.15
import kestra1.wallpaper 1.0

Kestra1Picture {
    anchors.fill: parent
    scaling: wallpaper.configuration.Scaling
    calm: wallpaper.configuration.Calm
}
