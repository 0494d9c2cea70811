import QtQuick 2.12

// One line of the rules window: the gift's picture and its remark. Also the style preview.
Item {
    width: 300
    height: 60
    property string imagesrc: "1009.png"
    property string textinfo: "123123123"
    property string textcolor: "#83efbd"
    property string textmiaobiancolor: "white"
    property int textsize: 24

    Rectangle {
        width: 300
        height: 60
        color: "transparent"
        Image {
            x: 0
            y: 0
            width: 60
            height: 60
            fillMode: Image.PreserveAspectFit
            source: imagesrc
        }
        Text {
            x: 65
            width: 240
            height: 60
            color: textcolor
            style: Text.Outline
            styleColor: textmiaobiancolor
            font.family: "微软雅黑"
            font.pixelSize: textsize
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignLeft
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            elide: Text.ElideLeft
            text: "<b>" + textinfo + "  </b>"
        }
    }

    function slot_set(imageurl, info, color, outline, size) {
        imagesrc = imageurl
        textinfo = info
        textcolor = color
        textmiaobiancolor = outline
        textsize = size
    }
}
