import QtQuick 2.12

// One queued gift: its picture, the count, the viewer's avatar and name.
Item {
    width: 300
    height: 40
    property string imagegifsrc: "1009.png"
    property string imagedgsrc: "1009.png"
    property string textinfo: "123123123"
    property string textinfox1: "x1"
    property string textcolor: "#83efbd"
    property string textmiaobiancolor: "white"
    property int textsize: 24

    Rectangle {
        width: 300
        height: 40
        radius: 10
        color: "#2c000000"
        Image { x: 0; width: 40; height: 40; fillMode: Image.PreserveAspectFit; source: imagegifsrc }
        Text {
            x: 40; width: 40; height: 40
            color: textcolor; style: Text.Outline; styleColor: textmiaobiancolor
            font.family: "微软雅黑"; font.pixelSize: textsize
            verticalAlignment: Text.AlignVCenter; horizontalAlignment: Text.AlignLeft
            textFormat: Text.RichText; wrapMode: Text.Wrap; elide: Text.ElideLeft
            text: textinfox1
        }
        Image { x: 80; width: 40; height: 40; fillMode: Image.PreserveAspectFit; source: imagedgsrc }
        Text {
            x: 120; width: 180; height: 40
            color: textcolor; style: Text.Outline; styleColor: textmiaobiancolor
            font.family: "微软雅黑"; font.pixelSize: textsize
            verticalAlignment: Text.AlignVCenter; horizontalAlignment: Text.AlignLeft
            textFormat: Text.RichText; wrapMode: Text.Wrap; elide: Text.ElideLeft
            text: "<b>" + textinfo + "  </b>"
        }
    }
}
