// Placeholder so an empty module folder still forms a target.
