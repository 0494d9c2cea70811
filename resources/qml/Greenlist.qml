import QtQuick 2.12
import QtGraphicalEffects 1.12

// One page of the player window: a turning round avatar, the name and the gift line.
Item {
    width: 400
    height: 150
    property string image_src
    property string text_name
    property string text_info
    property string gift_image

    Rectangle {
        width: 400
        height: 150
        color: "#0c000000"
        clip: true

        Rectangle {
            id: avatar
            x: 25
            y: 25
            width: 100
            height: 100
            radius: 75
            color: "transparent"
            clip: true
            layer.enabled: true
            layer.effect: OpacityMask {
                maskSource: Rectangle { width: 100; height: 100; radius: 75 }
            }
            Image {
                id: face
                width: 100
                height: 100
                source: image_src
                Timer {
                    interval: 20
                    repeat: true
                    running: true
                    onTriggered: face.rotation = face.rotation >= 359 ? 0 : face.rotation + 1
                }
            }
        }

        Text {
            x: 131
            width: 261
            height: 66
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: 34
            color: "#83efbd"
            style: Text.Outline
            styleColor: "white"
            font.family: "微软雅黑"
            font.pixelSize: 30
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            elide: Text.ElideLeft
            text: "<b> <span style=\"text-shadow: 0 0 4px #32003C;\">" + text_name + "</span> </b>"
        }

        Text {
            x: 187
            width: 205
            height: 39
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -38
            color: "#fbc4c4"
            style: Text.Outline
            styleColor: "white"
            font.family: "微软雅黑"
            font.pixelSize: 24
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            elide: Text.ElideLeft
            text: "<b> <span style=\"text-shadow: 0 0 4px #32003C;\">" + text_info + "</span> </b>"
        }

        Image {
            x: 131
            y: 11
            width: 52
            height: 52
            source: gift_image
        }
    }
}
