// The SVG group's table of services for the system group (system/svg_services.h), filled whole
// here. The composition root calls this once and sets the table.
#pragma once

struct SvgServices;

void Svg_fillServices(SvgServices* services);
